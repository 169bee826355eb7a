// Compiles the precompiled headers of a set of targets; nothing of its own.
