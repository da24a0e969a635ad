#pragma once

#include "sorrel/system/file.h"

#include <array>
#include <set>
#include <string>
#include <vector>

namespace Sorrel::Test {

// A FileSystem that records the opens it is asked for and serves reads from
// bytes in memory, for the tests of what File and FileSystem build on the
// abstract operations (the mode split, OpenReadable and OpenWriteable, the
// byte-by-byte line read, forwarding).
class RecordingFileSystem : public System::FileSystem {
public:
  static const System::Identity Family;

  // Each open asked for: access, type, options and flags.
  std::vector<std::array<int, 4>> Opens;
  // The modes (the four groups or'ed together) that open; no other does.
  std::set<int> Accepted;
  bool Readable = true;
  bool Writeable = true;
  // What Read gives, from Cursor on; what Write took.
  std::string Bytes;
  size_t Cursor = 0;
  std::string Written;
  int Closes = 0;

  const System::Identity& Identify() const override { return Family; }

  using FileSystem::Open;
  using FileSystem::ReadLine;
  bool Open(System::File& file, System::FileMode access, System::FileMode type,
            System::FileMode options, System::FileMode flags) override;
  // Counts the close; true when the file was open.
  bool Close(System::File& file) override;
  int Read(System::File& file, char* data, int size) override;
  int Write(System::File& file, const char* data, int size) override;
  bool IsOpen(System::File&) override { return Opened; }
  bool IsClosed(System::File&) override { return !Opened; }
  bool IsReadable(System::File&) override { return Readable; }
  bool IsWriteable(System::File&) override { return Writeable; }

  // Not used by the tests: they answer 0 or false, or a zeroed record.
  int ReadLine(System::File&, char*, int) override { return 0; }
  int WriteLine(System::File&, const char*, int) override { return 0; }
  bool Flush(System::File&) override { return false; }
  bool Create(System::File&, System::FileMode) override { return false; }
  bool Delete(System::File&) override { return false; }
  bool Truncate(System::File&) override { return false; }
  bool Rename(System::File&, const char*, int) override { return false; }
  int Seek(System::File&, int, int) override { return 0; }
  bool IsEnd(System::File&) override { return false; }
  int HasError(System::File&) override { return 0; }
  bool Exists(System::File&) override { return false; }
  System::FileStatus& Status(System::FileStatus& status, System::File&) override {
    status.Clear();
    return status;
  }

private:
  bool Opened = false;
};

} // namespace Sorrel::Test
