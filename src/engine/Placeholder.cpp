// Defines one free function that takes no arguments and returns zero.
int vorlenEnginePlaceholder() { return 0; }
