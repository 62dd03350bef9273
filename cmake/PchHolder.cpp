// Holds a precompiled header that the targets reusing it share.
int qmPchHolder() { return 0; }
