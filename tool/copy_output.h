// Where the copy's objects leave for the file: each on its own or packed
// into object streams, streams encrypted on the way where the copy is, and
// every object placed in the cross-reference section that ends the copy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "copy_plan.h"
#include "document.h"
#include "input.h"
#include "output.h"
#include "packing.h"
#include "sealing.h"
#include "xref_output.h"

namespace quorvel {

class CopyOutput {
 public:
  CopyOutput(Document& doc, Sink& out, const InputFile* input, Sealer& sealer, Plan& plan, bool compact)
      : doc_(doc), out_(out), input_(input), sealer_(sealer), plan_(plan), compact_(compact) {}

  bool compact() const { return compact_; }
  void write_header(int major, int minor);

  // Whether an object goes into an object stream rather than on its own.
  bool packs(bool is_stream, uint32_t old_num) const { return compact_ && !is_stream && sealer_.lets_pack(old_num); }
  // Object new_num of the copy, whose text is taken.
  void finish_object(uint32_t new_num, bool packing, std::string& text);
  // Every stream of the copy, copied or packed, leaves through here: the
  // one place that sees a finished stream's bytes. dict is its dictionary
  // without /Length and without the closing ">>". An encrypted file's
  // streams are encrypted here under their new number, with method.
  void write_stream(uint32_t num, std::string& dict, std::string_view data, Method method);
  // The objects packed so far, as one object stream.
  void write_object_stream();
  // The cross-reference section, with the trailer's entries after /Size.
  void write_xref(const std::string& trailer_entries);

 private:
  void write_plain_object(uint32_t num, std::string& text);
  void write_stream_data(std::string_view data);
  void pack(uint32_t num, std::string& text);
  Place& place(uint32_t num) { return xref_.place(num, plan_.size() + 1); }

  Document& doc_;
  Sink& out_;
  const InputFile* input_;
  Sealer& sealer_;
  Plan& plan_;
  const bool compact_;
  XrefOutput xref_;
  Packer packer_;
};

}  // namespace quorvel
