#pragma once
// A child process of a benchmark: the program run with arguments, its exit status and its peak
// resident memory (the child's own maximum, read when it ends).
#include <QList>
#include <QString>
#include <QStringList>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <vector>

extern char** environ;

namespace benchchild {

// Runs the program and gives its exit status and its peak resident memory in MB.
inline int RunChild(const QStringList& Args, double& PeakMB)
{
    QList<QByteArray> Bytes;
    for (const QString& A : Args)
        Bytes << A.toLocal8Bit();
    std::vector<char*> Argv;
    for (QByteArray& B : Bytes)
        Argv.push_back(B.data());
    Argv.push_back(nullptr);
    pid_t Pid = 0;
    if (posix_spawn(&Pid, Argv[0], nullptr, nullptr, Argv.data(), environ) != 0)
        return -1;
    int Status = 0;
    rusage U{};
    wait4(Pid, &Status, 0, &U);
    PeakMB = double(U.ru_maxrss) / 1024.0;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

} // namespace benchchild
