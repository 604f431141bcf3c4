// Apoio dos benchmarks: rodar um trabalho num processo filho e medir o pico de memória dele
// (ru_maxrss do wait4), para comparar bibliotecas que rodam no mesmo programa.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace bench_apoio {

struct Medida {
  double segundos = 0;
  double pico_mb = 0;
  bool ok = false;
};

// O trabalho roda num fork (a entrada já montada pelo pai é herdada); o tempo é o de parede do
// filho inteiro, medido pelo pai.
inline Medida em_processo_filho(const std::function<void()>& trabalho) {
  auto inicio = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    trabalho();
    _exit(0);
  }
  int status = 0;
  struct rusage uso {};
  wait4(pid, &status, 0, &uso);
  Medida m;
  m.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  m.pico_mb = uso.ru_maxrss / 1024.0;
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return m;
}

}  // namespace bench_apoio
