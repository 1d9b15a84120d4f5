// Writing a clean copy: the objects reachable from the trailer, renumbered
// from 1, streams copied byte for byte. An input that used object streams or
// a cross-reference stream gets a copy in that compact form; any other input
// a classic cross-reference table.
#pragma once

#include <cstddef>

#include "copy_summary.h"
#include "document.h"
#include "input.h"
#include "output.h"
#include "report.h"

namespace quorvel {

enum class Form {
  AsInput,  // compact when the input was
  Plain,    // every object on its own, a classic table where offsets allow
};

// When content streams (of pages, forms, patterns, glyphs) are decoded to
// find damage in them: inflating every one costs time, so by default those
// of plain Flate data only once the file has shown damage elsewhere.
enum class ContentChecks {
  WhereDamaged,
  Always,
};

// Throws Damage when the document has no catalog, std::runtime_error on
// output errors. Given the file that doc reads, stream data is copied from
// the file rather than through its map. What the copy changes or lacks is
// told to report.
Summary write_document(Document& doc, Report& report, Sink& out, const InputFile* input = nullptr,
                       Form form = Form::AsInput, ContentChecks checks = ContentChecks::WhereDamaged);

}  // namespace quorvel
