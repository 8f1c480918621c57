#!/usr/bin/python3
"""A stand-in mail program for the mailto tests: started as the registered
mailto command with an output file and the URL, it writes its arguments to
that file, one per line, and ends. Exit code 3 when asked to fail (--fail)."""
import sys

def main():
    args = sys.argv[1:]
    if not args:
        return 2
    with open(args[0], 'w', encoding='utf-8', newline='\n') as f:
        for arg in args[1:]:
            f.write(arg + '\n')
    return 3 if '--fail' in args else 0

sys.exit(main())
