#pragma once

// Tokenizer: a text that sorts its own contents into runs of letters, runs of
// digits and runs of punctuation.
//
//   Tokenizer words("ab 12, cd");
//   words.Tokenize();        // Words: ab, cd; Numbers: 12; Punctuation: ,
//
// The text is a view, as a Substring's is, and the three lists hold views of
// it (Substring): they are valid while the text is. White space, control
// characters and bytes 128 to 255 separate runs and belong to none.

#include "sorrel/structure/list.h"
#include "sorrel/system/sequence.h"

namespace Sorrel::System {

class Tokenizer : public Substring {
public:
  Tokenizer() = default;
  Tokenizer(const char* data, int size) : Substring(data, size) {}
  explicit Tokenizer(const char* text) : Substring(text) {}
  explicit Tokenizer(const Sequence& text) : Substring(text) {}
  ~Tokenizer() override = default;

  // Runs of decimal digits, of ASCII letters, and of punctuation
  // characters, in the order of the text.
  Structure::List<Substring> Numbers;
  Structure::List<Substring> Words;
  Structure::List<Substring> Punctuation;

  // Empties the three lists, then fills them from the text.
  virtual void Tokenize();
};

} // namespace Sorrel::System
