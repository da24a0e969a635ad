/*
 * Sorts the text in one pass: the parser tries each kind of run in turn, and the run it marks is
 * stored as a view in the matching list.
 */
#include "sorrel/system/tokenizer.h"

#include "sorrel/system/parser.h"

namespace Sorrel::System {

void Tokenizer::Tokenize() {
  Numbers.Release();
  Words.Release();
  Punctuation.Release();
  StringParser parser(Data, Size);
  // Being a reference, this shows the new mark after each successful parse.
  const Token& run = parser.Marked;
  while (!parser.Eof()) {
    if (parser.ParseAlpha())
      Words.Append(Substring(run.Data, run.Size));
    else if (parser.ParseDigits())
      Numbers.Append(Substring(run.Data, run.Size));
    else if (parser.ParsePunctuation())
      Punctuation.Append(Substring(run.Data, run.Size));
    else if (!parser.ParseWhitespace())
      parser.Next();
  }
}

} // namespace Sorrel::System
