// Stands in for the program a desktop entry starts: it records its own path
// and arguments, one a line, in the file EXEC_STUB_RECORD names.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* record = std::getenv("EXEC_STUB_RECORD");
    if (!record)
        return 2;
    std::FILE* f = std::fopen(record, "a");
    if (!f)
        return 3;
    std::fprintf(f, "argc=%d\n", argc);
    for (int i = 0; i < argc; ++i)
        std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return 0;
}
