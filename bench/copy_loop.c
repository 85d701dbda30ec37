/* copy_loop FROM TO: the file copied through a plain loop of 64 KB reads and writes into one
 * 64-byte aligned buffer, the least any program that reads and writes blocks can do. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

enum { kBlock = 64 * 1024 };

static char block[kBlock] __attribute__((aligned(64)));

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: copy_loop FROM TO\n");
    return 2;
  }
  int from = open(argv[1], O_RDONLY);
  int to = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (from < 0 || to < 0) {
    perror("open");
    return 1;
  }
  ssize_t got;
  while ((got = read(from, block, kBlock)) > 0) {
    for (ssize_t at = 0; at < got;) {
      ssize_t wrote = write(to, block + at, (size_t)(got - at));
      if (wrote <= 0) {
        perror("write");
        return 1;
      }
      at += wrote;
    }
  }
  close(to);
  close(from);
  return got < 0;
}
