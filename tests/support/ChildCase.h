#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs the current GoogleTest case again in a child process of its own: the test program
// re-executed with a filter for this one case and QUORVEL_CHILD_CASE_REPORT in its environment.
// The child does the case's work and reports how far it got, line by line, to a file that
// outlives it; the parent waits for it for at most a limit of the case's own and kills it
// (SIGKILL) when it is not done by then, so that a hang inside the child can't hang the run.
// The case's body asks InChild() to know which of the two it is.
class ChildCase
{
  public:
    struct Outcome {
        bool finished = false; // the child ended by itself within the limit
        bool passed = false;   // and with exit status 0: every check of the case held
        QStringList reports;   // the child's lines, in order
        QByteArray output;     // its standard output and error, together
    };

    static bool InChild();
    // In the child: one line for the parent, on disk before this returns.
    static void Report(const QString &line);

    // In the parent: runs the current case in a child and waits for it for up to limitMs.
    static Outcome Run(int limitMs);
};
