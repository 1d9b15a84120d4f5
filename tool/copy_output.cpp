// The copy's objects into the file, and the cross-reference section.
#include "copy_output.h"

namespace quorvel {

void CopyOutput::write_header(int major, int minor) {
  out_.write("%PDF-" + std::to_string(major) + "." + std::to_string(minor) + "\n%\xBF\xF7\xA2\xFE\n");
}

void CopyOutput::finish_object(uint32_t new_num, bool packing, std::string& text) {
  if (packing)
    pack(new_num, text);
  else
    write_plain_object(new_num, text);
}

void CopyOutput::write_plain_object(uint32_t num, std::string& text) {
  place(num) = Place{1, out_.offset(), 0};
  out_.write(std::to_string(num) + " 0 obj\n");
  text += "\nendobj\n";
  out_.write(text);
}

void CopyOutput::write_stream(uint32_t num, std::string& dict, std::string_view data, Method method) {
  place(num) = Place{1, out_.offset(), 0};
  data = sealer_.seal_stream(data, num, method);
  dict.insert(0, std::to_string(num) + " 0 obj\n");
  dict += "/Length ";
  dict += std::to_string(data.size());
  dict += ">>\nstream\n";
  out_.write(dict);
  write_stream_data(data);
  out_.write("\nendstream\nendobj\n");
}

// Stream bytes that lie in the input file are copied from the file itself,
// so that big streams never become resident memory; short ones from the
// document's read window.
void CopyOutput::write_stream_data(std::string_view data) {
  if (data.empty()) return;
  const std::string_view held = doc_.window_bytes(data);
  if (!held.empty()) out_.write(held);
  else if (input_ && input_->holds(data)) input_->copy(data, out_);
  else out_.write(data);
}

// Whatever a copy does to a stream's bytes (encryption) it does to the
// object stream in write_stream, never to the objects packed inside it.
void CopyOutput::pack(uint32_t num, std::string& text) {
  packer_.add(num, text);
  if (packer_.full()) write_object_stream();
}

void CopyOutput::write_object_stream() {
  if (packer_.empty()) return;
  const uint32_t num = plan_.add(Job::ObjectStream);
  Packer::Stream stream = packer_.take();
  for (size_t k = 0; k < stream.members.size(); ++k)
    place(stream.members[k]) = Place{2, num, static_cast<uint32_t>(k)};
  write_stream(num, stream.dict, stream.data, sealer_.object_stream_method());
}

void CopyOutput::write_xref(const std::string& trailer_entries) {
  if (compact_ || !xref_.fits_table())
    xref_.write_stream(out_, static_cast<uint32_t>(plan_.size() + 1), trailer_entries);
  else
    xref_.write_table(out_, plan_.size(), trailer_entries);
}

}  // namespace quorvel
