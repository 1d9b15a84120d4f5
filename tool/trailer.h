// What a document's trailers say: its catalog, its information, its ID and
// encryption, and the keys the copy keeps, newest update first.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "syntax.h"

namespace quorvel {

struct Trailer {
  Token root;             // a Ref, or Eof when absent
  std::vector<Token> root_dict;  // a /Root written in place, as a dictionary
  Token info;             // likewise
  std::vector<Token> info_dict;  // an /Info written in place, as a dictionary
  std::vector<Token> id;  // the /ID array, or empty
  bool encrypted = false;
  std::vector<Token> encrypt;  // the /Encrypt value: a Ref or a dictionary
  bool encrypt_decided = false;  // the trailer in force has been seen
  // Trailers found by a scan of the file name two different /Encrypt
  // values; the last one in the file is taken.
  bool encrypt_differs = false;
  // /Encrypt names a dictionary found in the file, no trailer naming it.
  bool encrypt_unnamed = false;

  // Takes what the trailer dictionary d says; an older update's trailer,
  // unless override_older, only fills what newer ones left unsaid. With
  // override_older a key d gives replaces the one taken before, but a key
  // d leaves out is kept.
  void absorb(const std::vector<Token>& d, bool override_older);
  // The trailer a scan of the file finds in trailers, in file order.
  static Trailer from_found(const std::vector<std::pair<size_t, std::vector<Token>>>& trailers);
  // Whether /Encrypt holds: a dictionary in place, or a reference to an
  // object found (named_found); null or absent is no encryption. False for
  // a reference to an object found nowhere.
  bool settle_encryption(bool named_found);
  // The encryption dictionary ref, that no trailer names, found in the
  // file; Eof names none.
  void name_encryption(const Token& ref) {
    if (ref.kind != Tok::Ref) return;
    encrypt.assign(1, ref);
    encrypt_unnamed = true;
  }
  // The catalog found by a scan of the file, Eof when there is none.
  void take_root(const Token& ref) { root = ref; }
  // The file is not encrypted after all: its /Encrypt is one left behind.
  void forget_encryption() { encrypt.clear(); }
  // An /ID made for the copy, both elements hex, whose text outlives this.
  void take_made_id(std::string_view hex) {
    id = {Token{Tok::ArrayOpen, "["}, Token{Tok::HexString, hex}, Token{Tok::HexString, hex}, Token{Tok::ArrayClose, "]"}};
  }
  // The trailer's other keys that the copy keeps, as key and value runs,
  // in the order they were taken.
  std::vector<Token> other() const;

 private:
  void keep_other_keys(const std::vector<Token>& d, bool override_older);

  // Every other key taken, as runs of other_tokens_; a run an older
  // update's key overrode is emptied and the new one put last. Looked up by
  // name, since a trailer may hold keys by the thousand.
  std::vector<Token> other_tokens_;
  std::vector<std::pair<size_t, size_t>> other_runs_;  // begin and end in other_tokens_
  std::unordered_map<std::string, size_t> other_at_;   // by name: index in other_runs_
};

// Whether two values are written alike, a reference naming the same object.
bool same_value(const std::vector<Token>& a, const std::vector<Token>& b);

}  // namespace quorvel
