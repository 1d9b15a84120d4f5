// References as the copy numbers them: one that reaches an object of the
// file takes that object's new number, given on first sight; one that
// reaches nothing has none and is written as null.
#pragma once

#include <cstdint>

#include "copy_plan.h"
#include "document.h"

namespace quorvel {

class Numbering {
 public:
  Numbering(Document& doc, Plan& plan) : doc_(doc), plan_(plan) {}

  Plan& plan() { return plan_; }

  // The new number of the object ref names; 0 when it names nothing.
  uint32_t number(const Token& ref) {
    if (ref.num <= 0 || ref.num > kMaxObjectNumber) return 0;
    const uint32_t num = static_cast<uint32_t>(ref.num);
    if (!doc_.reaches(num, ref.gen)) return 0;
    return plan_.number(num, ref.gen, doc_.table_size());
  }
  // Whether ref names an object an update deleted (see Document::deleted).
  bool names_deleted(const Token& ref) const {
    return ref.num > 0 && ref.num <= kMaxObjectNumber &&
           doc_.deleted(static_cast<uint32_t>(ref.num), ref.gen);
  }

 private:
  Document& doc_;
  Plan& plan_;
};

}  // namespace quorvel
