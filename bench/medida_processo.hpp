// Apoio dos benchmarks: rodar um trabalho num processo filho e medir o pico de memória dele
// (ru_maxrss do wait4), para comparar bibliotecas que rodam no mesmo programa, e a memória que um
// trabalho acrescenta no pico do processo (pico_acrescentado_mb).
#pragma once

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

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

// Kilobytes de uma linha de /proc/self/status ("VmHWM:", "VmRSS:").
inline long status_kb(const char* chave) {
  std::ifstream f("/proc/self/status");
  std::string linha;
  while (std::getline(f, linha))
    if (linha.rfind(chave, 0) == 0) return std::stol(linha.substr(std::string(chave).size()));
  return 0;
}

// Memória que o trabalho acrescenta no pico: num processo filho, o pico de residência é zerado
// (clear_refs 5) e comparado com a residência do começo; o filho escreve o número num cano.
inline double pico_acrescentado_mb(const std::function<void()>& trabalho) {
  malloc_trim(0);
  int cano[2];
  if (pipe(cano) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(cano[0]);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long antes = status_kb("VmRSS:");
    trabalho();
    const long pico = status_kb("VmHWM:");
    const double mb = (pico - antes) / 1024.0;
    (void)!write(cano[1], &mb, sizeof mb);
    _exit(0);
  }
  close(cano[1]);
  double mb = -1;
  (void)!read(cano[0], &mb, sizeof mb);
  close(cano[0]);
  waitpid(pid, nullptr, 0);
  return mb;
}

}  // namespace bench_apoio
