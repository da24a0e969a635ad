#pragma once

// Sectioned configuration text: section names in square brackets, each
// followed by lines of name=value, with comment lines and values continued
// on the next line after a backslash.
//
//   # the server's side
//   [server]
//   port=9696
//   banner=one\      (a backslash continues the value:
//     two           banner is "onetwo")
//
// Two readers:
//  - Configuration::Load reads a file line by line and keeps each section as
//    a Properties of its own (sorrel/system/properties.h);
//  - ConfigurationParser reads a text with the cursor parser and collects
//    the properties into one Properties; Configuration::LoadProperties reads
//    a whole file of properties without sections with it.
// Their rules differ a little, as each says. Errors are [ERROR] lines that
// name the line and column (both counted from 0); reading goes on after
// them, and every reading comes to an end whatever the text.
//
// Names are caseless, as in every map of the library: of two entries whose
// names differ only in case, or are equal, the first one read is kept, and a
// continuation goes to the value kept.
//
// One thread reads one configuration.

#include "sorrel/structure/list.h"
#include "sorrel/system/file.h"
#include "sorrel/system/parser.h"
#include "sorrel/system/properties.h"

namespace Sorrel::System {

// A parser of configuration text (a StringParser: the text must outlive it).
class ConfigurationParser : public StringParser {
public:
  using StringParser::StringParser;

  // Reads from the cursor to the end of the text into the one Properties
  // given: every section's name, when "]" closes it on its line, replaces the
  // name of the Properties (so it ends up named after the last section), and
  // the section's lines are read with ParseProperties; text before the first
  // section is read the same way. A "[" whose line ends before a "]" logs
  // "ConfigurationParser::Load - ParseSection \"]\" after section name, line
  // %d column %d\n", and reading goes on at the next line.
  void Load(Properties& properties);

  // Reads property lines into the Properties until the text ends (false) or
  // a line begins, after white space, with "[" (true; the "[" is left
  // unread):
  //  - a line that begins with "#", "!", ";" or "//" is a comment;
  //  - a property is a name up to white space, "=" or the end, then "=",
  //    with blanks (spaces and tabs) allowed around it, and a value up to a
  //    backslash or the end of the line. A value between two apostrophes or
  //    two double quotes loses them. Without "=", the line
  //    "ConfigurationParser::ParseProperties - Missing \"=\" after attribute
  //    name, line %d column %d\n" is logged and reading goes on after the
  //    name;
  //  - a backslash after a value continues it: the backslash is passed, and
  //    after the white space that follows (line breaks included), the text up
  //    to the next backslash or the end of its line is appended to the value;
  //    another backslash continues it again.
  bool ParseProperties(Properties& properties);
};

// The sections of configuration files, in the order they were read.
class Configuration {
public:
  // One Properties per section, made with new and owned by the
  // configuration, which deletes them when it goes.
  Structure::List<Properties*> Sections;

  Configuration() = default;
  Configuration(const Configuration&) = delete;
  Configuration& operator=(const Configuration&) = delete;
  ~Configuration();

  // Reads the file named (name, size) and appends its sections to those
  // already held (a second load of one file adds its sections again). False,
  // with no message and nothing added or created, when the file cannot be
  // opened for reading. False, with "Configuration::Load - Could not read
  // file. \"%s\".\n" and nothing added, when a read of it fails (a folder
  // is opened and then fails to read). Otherwise true. A pipe is read until
  // its writers close it.
  //
  // The file is cut into lines at every "\r" and every "\n", so a CR LF pair
  // gives an empty line between its two characters. Leading white space of
  // each line is passed over; then
  //  - a line continuing a value: its text up to the next backslash or its
  //    end is appended to that value, and a backslash there continues it
  //    again. Nothing else is done with the line (an empty one ends the
  //    continuation, which is why a value continued in a CR LF file gets the
  //    empty piece between CR and LF, and the line after is a line of its
  //    own);
  //  - "#", "!", ";" or "//" begins a comment line;
  //  - "[" begins a section: its name runs up to "]", the rest of the line
  //    is ignored. Without "]": "Properties::Load - Missing \"]\" after
  //    section name, line %d column %d\n", and the line is skipped;
  //  - any other line that is not empty is a property: its name runs up to
  //    white space, "=" or the end, "=" must follow at once, and the value
  //    is the text after it up to a backslash or the end, blanks kept; a
  //    backslash there continues the value. A property before any section
  //    goes into a section with an empty name. Without "=": "Configuration::Load
  //    - Missing \"=\" after attribute name, line %d column %d\n", and the
  //    line is skipped.
  bool Load(const char* name, int size);

  // Reads the whole file (an error line from the file when it cannot be
  // read) and its properties into the Properties with
  // ConfigurationParser::ParseProperties; a line that begins with "[" is
  // passed over.
  static void LoadProperties(File& file, Properties& properties);
};

} // namespace Sorrel::System
