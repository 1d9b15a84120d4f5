// Our thin class layer over Win32: include this one header.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "cmdtarget.h"
#include "wnd.h"
#include "dialog.h"
#include "editbrowse.h"
#include "lazy.h"
#include "visualmanager.h"
#include "winapp.h"
