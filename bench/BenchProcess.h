#pragma once
// Running a peer (or this benchmark program again, as a child) as a process of its own and taking
// its wall seconds, CPU seconds and peak resident memory; the median of the rounds.
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace benchprocess {

// A finished process: its wall seconds, CPU seconds (user + system) and peak resident MiB.
struct TRun {
    bool Ok = false;
    double Wall = 0, Cpu = 0, PeakMiB = 0;
};

// Runs Command (the first word found on the path) with Env added to this process's environment
// and waits for it, taking its own resource use; its standard output goes to StdOut (a file
// made anew; empty: nowhere). The process is started by GNU time: the peak memory the kernel
// reports for a child includes what its parent had mapped before the child started a program
// of its own, and time is small where a benchmark program is not.
inline TRun Spawn(const std::vector<std::string>& Command, const std::map<std::string, std::string>& Env,
                  const std::string& StdOut = {})
{
    QTemporaryDir Dir;
    const std::string Usage = Dir.filePath(QStringLiteral("usage")).toStdString();
    std::vector<std::string> Args = {"/usr/bin/time", "-f", "%e %U %S %M", "-o", Usage};
    Args.insert(Args.end(), Command.begin(), Command.end());
    std::vector<std::string> EnvText;
    for (char** E = environ; *E; ++E) {
        const std::string S(*E);
        if (!Env.count(S.substr(0, S.find('='))))
            EnvText.push_back(S);
    }
    for (const auto& [K, V] : Env)
        EnvText.push_back(K + '=' + V);
    std::vector<char*> Argv, Envp;
    for (const std::string& A : Args)
        Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    for (const std::string& E : EnvText)
        Envp.push_back(const_cast<char*>(E.c_str()));
    Envp.push_back(nullptr);
    TRun R;
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    if (StdOut.empty())
        posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addopen(&Actions, 1, StdOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t Pid = 0;
    const int Spawned = posix_spawnp(&Pid, Argv[0], &Actions, nullptr, Argv.data(), Envp.data());
    posix_spawn_file_actions_destroy(&Actions);
    if (Spawned != 0)
        return R;
    int Status = 0;
    if (waitpid(Pid, &Status, 0) != Pid)
        return R;
    double User = 0, System = 0, PeakKiB = 0;
    FILE* F = std::fopen(Usage.c_str(), "r");
    const bool Read = F && std::fscanf(F, "%lf %lf %lf %lf", &R.Wall, &User, &System, &PeakKiB) == 4;
    if (F)
        std::fclose(F);
    R.Cpu = User + System;
    R.PeakMiB = PeakKiB / 1024.0;
    R.Ok = Read && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    return R;
}

inline double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    return V.empty() ? 0 : V[V.size() / 2];
}

} // namespace benchprocess
