// The desktop program.
#include "ProgramManager.h"

int main(int argc, char** argv) {
    return velquin::TProgramManager::Main(argc, argv);
}
