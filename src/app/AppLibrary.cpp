// Keeps the app library non-empty while its first classes are written.
