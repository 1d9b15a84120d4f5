// What a document's trailers say, newest update first.
#include "trailer.h"

#include "work_counts.h"

namespace quorvel {

void Trailer::absorb(const std::vector<Token>& d, bool override_older) {
  auto take_ref = [&](const char* key, Token& into) {
    size_t i = dict_find(d, key);
    if (i != npos && d[i].kind == Tok::Ref && (override_older || into.kind != Tok::Ref)) into = d[i];
  };
  take_ref("Root", root);
  size_t root_at = dict_find(d, "Root");
  if (root_at != npos && d[root_at].kind == Tok::DictOpen && (override_older || root_dict.empty()))
    root_dict.assign(d.begin() + static_cast<long>(root_at), d.begin() + static_cast<long>(skip_value(d, root_at)));
  // A reference or a dictionary written in place, whichever the newest
  // update gives.
  size_t info_at = dict_find(d, "Info");
  const bool info_taken = info.kind == Tok::Ref || !info_dict.empty();
  const bool info_given = info_at != npos && (d[info_at].kind == Tok::Ref || d[info_at].kind == Tok::DictOpen);
  if (info_given && (override_older || !info_taken)) {
    info = Token{};
    info_dict.clear();
    if (d[info_at].kind == Tok::Ref)
      info = d[info_at];
    else
      info_dict.assign(d.begin() + static_cast<long>(info_at), d.begin() + static_cast<long>(skip_value(d, info_at)));
  }
  keep_other_keys(d, override_older);
  size_t id_at = dict_find(d, "ID");
  if (id_at != npos && d[id_at].kind == Tok::ArrayOpen && (override_older || id.empty())) {
    size_t end = skip_value(d, id_at);
    bool strings = end - id_at == 4;
    for (size_t k = id_at + 1; strings && k + 1 < end; ++k)
      strings = d[k].kind == Tok::String || d[k].kind == Tok::HexString;
    if (strings) id.assign(d.begin() + static_cast<long>(id_at), d.begin() + static_cast<long>(end));
  }
  size_t e = dict_find(d, "Encrypt");
  std::vector<Token> given;
  if (e != npos) given.assign(d.begin() + static_cast<long>(e), d.begin() + static_cast<long>(skip_value(d, e)));
  if (override_older) {
    // Trailers found by a scan come in file order, which is not the order
    // of updates: a linearized file's full trailer stands first, and the
    // last one may hold /Size alone. An /Encrypt is taken from whichever
    // trailer gives one, and never cleared by one that does not.
    if (given.empty() || given[0].kind == Tok::Null) return;
    if (!encrypt.empty() && !same_value(encrypt, given)) encrypt_differs = true;
    encrypt = std::move(given);
  } else if (!encrypt_decided) {
    // Only the trailer in force of a chain of updates says whether the
    // file is encrypted: an older or abandoned one may name an /Encrypt
    // that no longer applies.
    encrypt_decided = true;
    encrypt = std::move(given);
  }
}

Trailer Trailer::from_found(const std::vector<std::pair<size_t, std::vector<Token>>>& trailers) {
  Trailer t;
  for (const auto& found : trailers) t.absorb(found.second, true);
  return t;
}

bool Trailer::settle_encryption(bool named_found) {
  const bool ref = !encrypt.empty() && encrypt[0].kind == Tok::Ref;
  encrypted = !encrypt.empty() && (encrypt[0].kind == Tok::DictOpen || (ref && named_found));
  if (!encrypted) encrypt.clear();
  return !ref || encrypted;
}

bool same_value(const std::vector<Token>& a, const std::vector<Token>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k].kind != b[k].kind) return false;
    const bool same = a[k].kind == Tok::Ref ? a[k].num == b[k].num && a[k].gen == b[k].gen : a[k].text == b[k].text;
    if (!same) return false;
  }
  return true;
}

namespace {

// Keys that describe the table or that the copy writes anew; a
// cross-reference stream's own keys among them.
bool is_table_key(const Token& key) {
  for (const char* k : {"Size", "Prev", "Root", "Info", "ID", "Encrypt", "XRefStm", "Type", "W", "Index", "Length",
                        "Filter", "DecodeParms", "F", "FFilter", "FDecodeParms", "DL"})
    if (is_name(key, k)) return true;
  return false;
}

}  // namespace

// Keys of the trailer that only some writers use (a checksum, a producer's
// own) are the input's as much as its objects are; a key already taken from
// a newer update stays as that update left it.
void Trailer::keep_other_keys(const std::vector<Token>& d, bool override_older) {
  if (d.empty() || d[0].kind != Tok::DictOpen) return;
  for (const DictEntry& e : DictEntries(d)) {
    const size_t k = e.key(), end = e.end();
    if (d[k].kind == Tok::Name && !is_table_key(d[k])) {
      ++work_counts().trailer_keys_compared;
      auto [at, added] = other_at_.try_emplace(name_bytes(d[k].text), other_runs_.size());
      if (!added && override_older) {
        other_runs_[at->second].second = other_runs_[at->second].first;
        at->second = other_runs_.size();
      }
      if (added || override_older) {
        other_runs_.emplace_back(other_tokens_.size(), other_tokens_.size() + (end - k));
        other_tokens_.insert(other_tokens_.end(), d.begin() + static_cast<long>(k), d.begin() + static_cast<long>(end));
      }
    }
  }
}

std::vector<Token> Trailer::other() const {
  std::vector<Token> kept;
  for (const auto& [begin, end] : other_runs_)
    kept.insert(kept.end(), other_tokens_.begin() + static_cast<long>(begin),
                other_tokens_.begin() + static_cast<long>(end));
  return kept;
}

}  // namespace quorvel
