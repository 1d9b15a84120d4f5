// The parts of a copy being written, which the writer's rooms share: what
// is read, where warnings go, the page edits, the numbering, the text of
// the object being written and where it goes.
#pragma once

#include <cstdint>

#include "copy_output.h"
#include "copy_plan.h"
#include "copy_summary.h"
#include "document.h"
#include "numbering.h"
#include "page_edits.h"
#include "report.h"
#include "sealing.h"
#include "serializer.h"

namespace quorvel {

struct CopyParts {
  Document& doc;
  Report& report;
  PageEdits& pages;
  Sealer& sealer;
  Plan& plan;
  Numbering& numbers;
  Serializer& ser;
  CopyOutput& output;
  Summary& summary;
  uint32_t new_tree = 0;  // the new page tree's number in the copy, if any

  std::string& text() { return ser.text(); }
  // The object's strings, encrypted under its new number where the copy
  // is and the object stands on its own: a packed one is encrypted with
  // its object stream.
  void seal_unless_packed(Object& obj, uint32_t new_num, bool packing) {
    if (sealer.active() && !packing) sealer.seal_strings(obj, new_num);
  }
  void finish_object(uint32_t new_num, bool packing) { output.finish_object(new_num, packing, ser.text()); }
};

}  // namespace quorvel
