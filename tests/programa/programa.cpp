#include "tests/programa/programa.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/janela/ambiente_x.hpp"

extern char** environ;

namespace teste_programa {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

fs::path pasta_provisoria() {
  char modelo[] = "/tmp/quelta_programa_XXXXXX";
  const char* criada = mkdtemp(modelo);
  if (criada == nullptr) throw std::runtime_error("não criou a pasta provisória do programa");
  return criada;
}

// Ambiente do processo: o do teste com as trocas por cima. Nada de fora (um LOCALAPPDATA do
// usuário, a HOME de verdade) pode vazar para o programa testado.
std::vector<std::string> montar_ambiente(const std::map<std::string, std::string>& trocas) {
  std::map<std::string, std::string> todas;
  for (char** v = environ; *v != nullptr; ++v) {
    const std::string par = *v;
    const auto igual = par.find('=');
    if (igual != std::string::npos) todas[par.substr(0, igual)] = par.substr(igual + 1);
  }
  for (const auto& [nome, valor] : trocas) todas[nome] = valor;
  std::vector<std::string> pares;
  for (const auto& [nome, valor] : todas) pares.push_back(nome + "=" + valor);
  return pares;
}

}  // namespace

Programa::Programa() : raiz_(pasta_provisoria()) {
  const fs::path pessoal = raiz_ / "pessoal";
  const fs::path locais = raiz_ / "locais";
  fs::create_directories(pessoal);
  fs::create_directories(locais);
  ambiente_ = {
      {"DISPLAY", teste_janela::tela()},
      {"HOME", pessoal.string()},
      {"LOCALAPPDATA", locais.string()},
      {"QUELTA_SENHA_INICIAL", SENHA_INICIAL},
      {"XDG_CONFIG_HOME", (pessoal / ".config").string()},
      {"XDG_CACHE_HOME", (pessoal / ".cache").string()},
      {"XDG_DATA_HOME", (pessoal / ".local/share").string()},
      // Sem barramento de sessão nem portal neste ambiente; o WebKit e o GTK usam o próprio.
      {"GTK_USE_PORTAL", "0"},
      {"NO_AT_BRIDGE", "1"},
      {"GSETTINGS_BACKEND", "memory"},
      {"MESA_SHADER_CACHE_DISABLE", "true"},
  };
}

Programa::~Programa() {
  recolher_grupo();
  std::error_code erro;
  fs::remove_all(raiz_, erro);
}

fs::path Programa::pasta_dados() const { return raiz_ / "locais" / "QueltaPDV"; }

void Programa::iniciar() {
  if (pid_ > 0) throw std::logic_error("programa já iniciado");
  // Órfãos do programa (os processos do WebKit, quando ele morre antes deles) passam a ser
  // filhos do teste: assim o teste vê se ficaram e consegue recolhê-los.
  static const bool adotar = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  if (!adotar) throw std::runtime_error("prctl(PR_SET_CHILD_SUBREAPER) falhou");

  const std::string executavel = std::string(QUELTA_BUILD) + "/quelta-zivozo";
  if (access(executavel.c_str(), X_OK) != 0) throw std::runtime_error("sem o executável " + executavel);
  const std::string registro = (raiz_ / "saida.log").string();
  const std::string pasta = raiz_.string();

  std::vector<std::string> pares = montar_ambiente(ambiente_);
  std::vector<char*> envp;
  for (auto& p : pares) envp.push_back(p.data());
  envp.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(executavel.c_str()), nullptr};

  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, 1, registro.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&acoes, 1, 2);
  // Diretório de trabalho provisório: nada que o programa grave por caminho relativo fica na
  // pasta de build.
  posix_spawn_file_actions_addchdir_np(&acoes, pasta.c_str());
  posix_spawnattr_t atributos;
  posix_spawnattr_init(&atributos);
  // Grupo próprio: o fim do teste mata o programa e tudo o que ele abriu de uma vez.
  posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&atributos, 0);
  pid_t pid = -1;
  const int r = posix_spawn(&pid, executavel.c_str(), &acoes, &atributos, argv.data(), envp.data());
  posix_spawnattr_destroy(&atributos);
  posix_spawn_file_actions_destroy(&acoes);
  if (r != 0) throw std::runtime_error("posix_spawn falhou para " + executavel);
  pid_ = pid;
}

std::optional<int> Programa::esperar_fim(std::chrono::milliseconds prazo) {
  if (status_ || pid_ <= 0) return status_;
  const auto limite = std::chrono::steady_clock::now() + prazo;
  while (true) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      return status_;
    }
    if (std::chrono::steady_clock::now() >= limite) return std::nullopt;
    std::this_thread::sleep_for(50ms);
  }
}

bool Programa::grupo_vazio(std::chrono::milliseconds prazo) {
  if (!status_) return false;
  const auto limite = std::chrono::steady_clock::now() + prazo;
  while (true) {
    while (waitpid(-pid_, nullptr, WNOHANG) > 0) {
    }
    // O número do grupo não é reaproveitado enquanto houver membro, nem zumbi: ESRCH aqui
    // quer dizer que todos saíram e foram recolhidos.
    if (kill(-pid_, 0) == -1 && errno == ESRCH) return true;
    if (std::chrono::steady_clock::now() >= limite) return false;
    std::this_thread::sleep_for(50ms);
  }
}

void Programa::recolher_grupo() {
  if (pid_ <= 0) return;
  if (!status_) {
    kill(-pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = status;
  }
  // Restos do grupo (processos do WebKit), já filhos do teste; o prazo só protege contra um
  // processo preso no núcleo.
  const auto limite = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < limite) {
    while (waitpid(-pid_, nullptr, WNOHANG) > 0) {
    }
    if (kill(-pid_, 0) == -1 && errno == ESRCH) break;
    kill(-pid_, SIGKILL);
    std::this_thread::sleep_for(20ms);
  }
  pid_ = -1;
}

std::string Programa::saida() const {
  std::ifstream entrada(raiz_ / "saida.log");
  std::ostringstream texto;
  texto << entrada.rdbuf();
  return texto.str();
}

std::string descrever(int status) {
  if (WIFEXITED(status)) return "saiu com " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "morto pelo sinal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace teste_programa
