/*
 * Starts the program with posix_spawnp, collects its two output streams through pipes and turns
 * the way it ended into a code and texts. One poll loop drains both pipes until both reach their
 * end or the deadline passes. Only then is the child killed, if it is late, and reaped, which
 * yields the exit status. The folder lookup is independent of all this and follows the /proc link
 * to the executable.
 */
#include "plataforma/processo_nativo.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;
#endif

namespace quelta::plataforma {

#ifndef _WIN32

namespace {

// Owns both ends of a pipe, so early returns leak nothing. fechar stores -1 to keep the destructor
// from closing the same number again, when it might already belong to another file.
struct Tubo {
  int fd[2] = {-1, -1};
  ~Tubo() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  void fechar(int i) {
    if (fd[i] >= 0) close(fd[i]);
    fd[i] = -1;
  }
};

}  // namespace

ResultadoComando detail::rodar_nativo(const std::vector<std::string>& argumentos,
                                      std::chrono::milliseconds prazo, bool& estourou) {
  ResultadoComando r;
  Tubo saida, erro;
  if (pipe2(saida.fd, O_CLOEXEC) != 0 || pipe2(erro.fd, O_CLOEXEC) != 0) {
    r.erro = std::string("Não foi possível criar o canal do comando: ") + std::strerror(errno);
    return r;
  }
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  // The copies made by dup2 do not carry O_CLOEXEC, so the child keeps 1 and 2 while the original
  // pipe ends close at exec.
  posix_spawn_file_actions_adddup2(&acoes, saida.fd[1], 1);
  posix_spawn_file_actions_adddup2(&acoes, erro.fd[1], 2);
  std::vector<char*> argv;
  for (const std::string& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int falha = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (falha != 0) {
    r.erro = "Não foi possível executar " + argumentos[0] + ": " + std::strerror(falha);
    return r;
  }
  // While the parent holds a write end, read never reports the end of the stream.
  saida.fechar(1);
  erro.fechar(1);

  const auto limite = std::chrono::steady_clock::now() + prazo;
  pollfd fds[2] = {{saida.fd[0], POLLIN, 0}, {erro.fd[0], POLLIN, 0}};
  std::string* destinos[2] = {&r.saida, &r.erro};
  int abertos = 2;
  char buf[4096];
  while (abertos > 0) {
    const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(
        limite - std::chrono::steady_clock::now());
    if (falta.count() <= 0) {
      estourou = true;
      break;
    }
    const int n = poll(fds, 2, static_cast<int>(falta.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t lidos = read(fds[i].fd, buf, sizeof buf);
      if (lidos > 0) {
        destinos[i]->append(buf, static_cast<size_t>(lidos));
      } else if (lidos == 0 || errno != EINTR) {
        // poll skips negative descriptors, so a finished stream stops waking the loop while the
        // other continues.
        fds[i].fd = -1;
        --abertos;
      }
    }
  }
  if (estourou) kill(pid, SIGKILL);
  int status = 0;
  // A killed child is waited for too, otherwise it would remain as a zombie.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (estourou) {
    r.codigo = -1;
  } else if (WIFEXITED(status)) {
    r.codigo = WEXITSTATUS(status);
  } else {
    r.codigo = -1;
    if (r.erro.empty()) r.erro = "O comando " + argumentos[0] + " foi interrompido.";
  }
  return r;
}

std::filesystem::path pasta_do_executavel() {
  std::error_code e;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", e);
  return e ? std::filesystem::current_path() : exe.parent_path();
}

#endif

}  // namespace quelta::plataforma
