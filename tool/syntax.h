// Tokens and objects of the PDF file syntax: the lexer, the parser and the
// token helpers, for rooms that use them all.
#pragma once

#include "lexer.h"
#include "mends.h"
#include "parser.h"
#include "string_ends.h"
#include "tokens.h"
