// Option scanning for the programs that take their options by searching the
// whole argument list (Lurrel, Dotwell).
#ifndef argio_h
#define argio_h

typedef char * charp;

/** 1 when some argument after the program name contains keystr (as a
 * substring, with case), 0 otherwise. argv ends with a null entry; the
 * argument count is not used. main's char** argv converts implicitly. */
int
ipExistsArgument(const char * const * argv, const char * keystr);

/** A new copy of the argument that follows the first argument (after the
 * program name) containing keystr; when none contains it, a new copy of
 * defval, or null when defval is null. The caller owns the copy (release it
 * with delete[]).
 *
 * When the matching argument is the last one, writes
 *   Error: ipGetArgument: argument value of option "<matching argument>" is missing!
 * to standard error and ends the program with exit value -1 (status 255). */
charp
ipGetStringArgument(const char * const * argv, const char * keystr, const char * defval);

/** The argument that follows the first argument containing keystr, as it
 * stands in argv (not a copy); null when none contains keystr or when the
 * matching argument is the last one. Prints nothing. */
const char *
ipFindStringArgument(const char * const * argv, const char * keystr);

/** ipGetStringArgument for a program that must return its status from main
 * (ending inside exit() while the image library's threads start can crash):
 * a missing value writes the same error line, sets *missing and returns null;
 * otherwise *missing is false and the result is ipGetStringArgument's. */
charp
ipTryGetStringArgument(const char * const * argv, const char * keystr, const char * defval, bool * missing);

#endif
