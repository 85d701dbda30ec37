/* The converter's work for the C language written by hand, as tight as we know how: the yardstick
 * convert_bench measures the converter against.
 *
 * same_work_convert TEXT PROGRAM writes into PROGRAM the bytes the converter writes for TEXT in C:
 * the header, one printf statement per line and the footer, every line ended by CR LF. The input
 * rules are the converter's: CR, LF, CR LF, 1EH and 1EH LF each end a line, 1AH or the end of the
 * file ends the text, a NUL ends what a statement shows of its line, a line of any length converts
 * whole and a last line without a line end is converted too. The text is read in 64 KB blocks and
 * the program written from a 64 KB buffer, both 64-byte aligned. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

enum { kBlock = 64 * 1024 };

static unsigned char in[kBlock] __attribute__((aligned(64)));
static char out[kBlock] __attribute__((aligned(64)));
static size_t used;
static int outFd;

static const char kHeader[] = "#include \"stdio.h\"\r\nmain()\r\n{\r\n";
static const char kPrefix[] = "printf(\"";
static const char kTail[] = "\\n\");\r\n"; /* the suffix and the line end */
static const char kFooter[] = "\r\n}\r\n";
enum { kPrefixSize = sizeof kPrefix - 1, kTailSize = sizeof kTail - 1 };

static void Flush(void) {
  size_t at = 0;
  while (at < used) {
    ssize_t wrote = write(outFd, out + at, used - at);
    if (wrote <= 0) {
      perror("write");
      _exit(1);
    }
    at += (size_t)wrote;
  }
  used = 0;
}

static void Put(const void* bytes, size_t size) {
  const char* from = bytes;
  while (size > 0) {
    if (used == kBlock) Flush();
    size_t take = kBlock - used < size ? kBlock - used : size;
    memcpy(out + used, from, take);
    used += take;
    from += take;
    size -= take;
  }
}

/* The first byte below 20H in [at, end), or end. */
static const unsigned char* NextControl(const unsigned char* at, const unsigned char* end) {
#if defined(__SSE2__)
  const __m128i highest = _mm_set1_epi8(0x1F);
  while (end - at >= 16) {
    __m128i chunk = _mm_loadu_si128((const __m128i*)at);
    unsigned mask =
        (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(chunk, highest), chunk));
    if (mask != 0) return at + __builtin_ctz(mask);
    at += 16;
  }
#endif
  while (at < end && *at >= 0x20) ++at;
  return at;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: same_work_convert TEXT PROGRAM\n");
    return 2;
  }
  int inFd = open(argv[1], O_RDONLY);
  outFd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (inFd < 0 || outFd < 0) {
    perror("open");
    return 1;
  }
  Put(kHeader, sizeof kHeader - 1);
  int started = 0; /* the current line's prefix is written */
  int cut = 0;     /* a NUL came in the current line */
  int pairLf = 0;  /* an LF now would belong to the line end before it */
  int ended = 0;
  while (!ended) {
    ssize_t got = read(inFd, in, kBlock);
    if (got <= 0) break;
    const unsigned char* at = in;
    const unsigned char* const end = in + got;
    while (at < end) {
      if (pairLf) {
        pairLf = 0;
        if (*at == '\n') {
          ++at;
          continue;
        }
      }
      const unsigned char* stop = NextControl(at, end);
      /* The common case: a whole line without NUL, straight into the buffer. */
      if (!started && stop < end && (*stop == '\r' || *stop == '\n' || *stop == 0x1E)) {
        size_t length = (size_t)(stop - at);
        if (kPrefixSize + length + kTailSize <= (size_t)(kBlock - used)) {
          memcpy(out + used, kPrefix, kPrefixSize);
          memcpy(out + used + kPrefixSize, at, length);
          memcpy(out + used + kPrefixSize + length, kTail, kTailSize);
          used += kPrefixSize + length + kTailSize;
          pairLf = *stop != '\n';
          at = stop + 1;
          continue;
        }
      }
      if (!started) {
        Put(kPrefix, kPrefixSize);
        started = 1;
      }
      if (!cut) Put(at, (size_t)(stop - at));
      if (stop == end) break;
      at = stop + 1;
      switch (*stop) {
        case '\r':
        case 0x1E:
          pairLf = 1;
          /* fall through */
        case '\n':
          Put(kTail, kTailSize);
          started = cut = 0;
          break;
        case 0x1A:
          ended = 1;
          at = end;
          break;
        case 0:
          cut = 1;
          break;
        default:
          if (!cut) Put(stop, 1);
      }
    }
  }
  if (started) Put(kTail, kTailSize);
  Put(kFooter, sizeof kFooter - 1);
  Flush();
  close(outFd);
  close(inFd);
  return 0;
}
