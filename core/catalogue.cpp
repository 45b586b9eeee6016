// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/catalogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

std::array<std::string, kMessageCount + 1> MessageCatalogue;

namespace {

std::vector<std::string> ExtraMessages;

// The lines after message 70: each ends in CR LF or LF alone (the last may
// have no end); "#" lines are comments.  Nothing here can make the
// catalogue incomplete.
void ParseExtraMessages(std::string_view rest) {
  ExtraMessages.clear();
  while (!rest.empty() && ExtraMessages.size() < static_cast<std::size_t>(kMaxExtraMessages)) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line[0] == '#') continue;
    ExtraMessages.emplace_back(line.substr(0, kMessageMaxLen));
  }
}

}  // namespace

const std::string* ExtraMessage(int n) {
  int i = n - kMessageCount - 1;
  return i >= 0 && i < static_cast<int>(ExtraMessages.size()) ? &ExtraMessages[static_cast<std::size_t>(i)] : nullptr;
}

const std::string& Message(int n) {
  static const std::string kEmpty;
  if (n < 1 || n > kMessageCount) return kEmpty;
  return MessageCatalogue[n];
}

CatalogueResult ParseCatalogue(std::string_view bytes) {
  ExtraMessages.clear();
  // Lines end in CR LF: a line is every byte up to a carriage return, and
  // the byte after it is skipped whatever it is.  A file whose first line
  // ends in a line feed alone (as editors on this system write it) has LF
  // line ends instead: a line is every byte up to a line feed, a carriage
  // return just before it dropped.
  std::size_t firstEnd = bytes.find_first_of("\r\n");
  const bool lineFeeds = firstEnd != std::string_view::npos && bytes[firstEnd] == '\n';
  std::size_t pos = 0;
  int counter = 1;
  // The first character of the line buffer: an empty line leaves the one of
  // the line read before it, so an empty line after a comment is skipped and
  // one after a message is an empty message.  Before any line it is unset.
  char first = '\0';
  for (;;) {
    std::string line;
    if (lineFeeds) {
      std::size_t end = bytes.find('\n', pos);
      if (end == std::string_view::npos) {
        return {100, "the file ends before message " + std::to_string(counter) + " is complete"};
      }
      std::string_view text = bytes.substr(pos, end - pos);
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      line = text.substr(0, kMessageMaxLen);
      pos = end + 1;
    } else {
      bool ended = false;
      while (pos < bytes.size()) {
        char c = bytes[pos++];
        if (c == '\r') {
          ended = true;
          break;
        }
        if (line.size() < kMessageMaxLen) line.push_back(c);
      }
      // The byte after the carriage return is skipped, whatever it is; a
      // file that ends before it is incomplete.
      if (!ended || pos >= bytes.size()) {
        return {100, "the file ends before message " + std::to_string(counter) + " is complete"};
      }
      ++pos;
    }
    if (!line.empty()) first = line[0];
    if (first == '#') continue;
    MessageCatalogue[counter] = line;
    if (counter == kMessageCount) {
      ParseExtraMessages(bytes.substr(pos));
      return {};
    }
    ++counter;
  }
}

CatalogueResult LoadCatalogue() {
  // Opened without waiting: a FIFO or a terminal under the name would keep
  // the program waiting before the screen is drawn, where no key ends it.
  int fd = ::open("ZELTRAN.ZLT", O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    return {e, std::strerror(e)};
  }
  struct stat st{};
  int kind = ::fstat(fd, &st) != 0 ? errno
             : S_ISREG(st.st_mode) ? 0
             : S_ISDIR(st.st_mode) ? EISDIR
                                   : EINVAL;
  if (kind != 0) {
    ::close(fd);
    return {kind, kind == EINVAL ? "not a regular file" : std::strerror(kind)};
  }
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    int e = errno;
    ::close(fd);
    return {e, std::strerror(e)};
  }
  // The loader reads only as far as the 70th message; a catalogue is a few
  // kilobytes, so reading at most 70 lines of 64 KiB each is plenty.
  std::string bytes;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    bytes.append(buf, n);
    if (bytes.size() > 70u * 65536u) break;
  }
  bool readFailed = std::ferror(f) != 0;
  int readErrno = errno;
  if (std::fclose(f) != 0 && !readFailed) {
    int e = errno;
    return {e, std::strerror(e)};
  }
  if (readFailed) return {readErrno ? readErrno : 5, std::strerror(readErrno ? readErrno : 5)};
  return ParseCatalogue(bytes);
}

std::string FillIn(std::string_view pattern, std::initializer_list<std::string> values) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (pattern[i] == '%' && next >= '1' && next <= '9') {
      const auto k = static_cast<std::size_t>(next - '1');
      if (k < values.size()) out += *(values.begin() + k);
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

std::string CatalogueText(int n, std::string_view english, std::initializer_list<std::string> values) {
  const std::string* carried = ExtraMessage(n);
  return FillIn(carried != nullptr ? std::string_view(*carried) : english, values);
}
