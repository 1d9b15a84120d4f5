// Writing a clean copy: the objects reachable from the trailer, renumbered
// from 1, streams copied byte for byte. An input that used object streams or
// a cross-reference stream gets a copy in that compact form; any other input
// a classic cross-reference table.
#pragma once

#include <cstddef>
#include <functional>

#include "document.h"
#include "output.h"

namespace quorvel {

struct Summary {
  size_t objects = 0;
  size_t pages = 0;
  size_t repairs = 0;  // a rebuilt table counts one, each stream length one
};

// Called after a stream's bytes have been written, with their range in the
// input, so that the caller can let go of them.
using ReleaseInput = std::function<void(const char* begin, const char* end)>;

enum class Form {
  AsInput,  // compact when the input was
  Plain,    // every object on its own, a classic table where offsets allow
};

// Throws Damage when the document has no catalog, std::runtime_error on
// output errors.
Summary write_document(Document& doc, Sink& out, const ReleaseInput& release = {},
                       Form form = Form::AsInput);

}  // namespace quorvel
