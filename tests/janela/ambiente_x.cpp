#include "tests/janela/ambiente_x.hpp"

// gtest antes do Xlib: as macros do X (None, Bool, Status) estragam os cabeçalhos do gtest.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace teste_janela {

namespace fs = std::filesystem;

namespace {

std::string g_tela;
fs::path g_pessoal;

pid_t iniciar(const std::vector<std::string>& argumentos) {
  std::vector<char*> argv;
  for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  // Saída dos auxiliares não interessa ao teste.
  // A saída dos auxiliares (Xvfb, openbox, import) vai para um arquivo da pasta de build, para
  // diagnosticar uma falha do ambiente sem poluir a saída dos testes.
  static const std::string registro = [] {
    const fs::path pasta = fs::path(QUELTA_BUILD) / "artefatos";
    fs::create_directories(pasta);
    return (pasta / "auxiliares.log").string();
  }();
  posix_spawn_file_actions_addopen(&acoes, 1, registro.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&acoes, 1, 2);
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (r != 0) throw std::runtime_error("não iniciou " + argumentos[0]);
  return pid;
}

void encerrar(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
}

struct Tela {
  Display* d = XOpenDisplay(g_tela.c_str());
  Tela() {
    if (d == nullptr) throw std::runtime_error("sem conexão com " + g_tela);
  }
  ~Tela() { XCloseDisplay(d); }
};

bool gerenciador_pronto() {
  Display* d = XOpenDisplay(g_tela.c_str());
  if (d == nullptr) return false;
  Atom verificacao = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom tipo;
  int formato;
  unsigned long n = 0, resto;
  unsigned char* dados = nullptr;
  XGetWindowProperty(d, DefaultRootWindow(d), verificacao, 0, 1, False, XA_WINDOW, &tipo, &formato, &n,
                     &resto, &dados);
  if (dados != nullptr) XFree(dados);
  XCloseDisplay(d);
  return n == 1;
}

class AmbienteX : public ::testing::Environment {
 public:
  void SetUp() override {
    try {
      preparar();
    } catch (...) {
      // Sem ambiente nada roda; o que já subiu não pode ficar para trás.
      TearDown();
      throw;
    }
  }

  void preparar() {
    // Primeira tela livre entre :90 e :99; outro programa de teste (ctest -j) pode estar usando
    // uma delas.
    for (int n = 90; n <= 99 && g_tela.empty(); ++n) {
      if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
          fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
        continue;
      }
      const std::string nome = ":" + std::to_string(n);
      const fs::path trava = "/tmp/.X" + std::to_string(n) + "-lock";
      xvfb_ = iniciar({"Xvfb", nome, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
      bool morreu = false;
      // A tela é nossa quando a trava do servidor traz o pid do nosso Xvfb: outro programa de
      // teste pode ter pego o mesmo número ao mesmo tempo, e então o nosso sai logo.
      const bool nossa = esperar([&] {
        int status = 0;
        if (waitpid(xvfb_, &status, WNOHANG) == xvfb_) {
          morreu = true;
          return true;
        }
        std::ifstream entrada(trava);
        long pid = 0;
        if (!(entrada >> pid) || pid != xvfb_) return false;
        Display* d = XOpenDisplay(nome.c_str());
        if (d != nullptr) XCloseDisplay(d);
        return d != nullptr;
      }, std::chrono::seconds(10));
      if (morreu) {
        xvfb_ = -1;
      } else if (!nossa) {
        encerrar(xvfb_);
      } else {
        g_tela = nome;
      }
    }
    if (g_tela.empty()) throw std::runtime_error("nenhuma tela X livre entre :90 e :99");
    setenv("DISPLAY", g_tela.c_str(), 1);

    // HOME provisória: o diálogo de salvar e a pergunta sem janela usam a pasta Downloads dela;
    // openbox e WebKit guardam ali o que quiserem.
    char modelo[] = "/tmp/quelta_janela_XXXXXX";
    g_pessoal = mkdtemp(modelo);
    setenv("HOME", g_pessoal.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_pessoal / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (g_pessoal / ".cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (g_pessoal / ".local/share").c_str(), 1);
    // Sem portal de diálogos nem barramento de sessão neste ambiente: o GTK usa o próprio.
    setenv("GTK_USE_PORTAL", "0", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);  // o diálogo de arquivos grava preferências
    // O cache de shaders do Mesa ficaria na HOME provisória, apagada no fim.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);

    // Com a máquina carregada o openbox pode demorar; se ele sair antes de ficar pronto, uma
    // segunda tentativa.
    for (int tentativa = 0; tentativa < 2 && !gerenciador_pronto(); ++tentativa) {
      encerrar(openbox_);
      openbox_ = iniciar({"openbox"});
      esperar([&] {
        int status = 0;
        if (waitpid(openbox_, &status, WNOHANG) == openbox_) {
          openbox_ = -1;
          return true;
        }
        return gerenciador_pronto();
      }, std::chrono::seconds(30));
    }
    if (!gerenciador_pronto()) throw std::runtime_error("openbox não ficou pronto");
  }

  void TearDown() override {
    encerrar(openbox_);
    encerrar(xvfb_);
    if (!g_pessoal.empty()) {
      std::error_code erro;
      fs::remove_all(g_pessoal, erro);
    }
  }

 private:
  pid_t xvfb_ = -1;
  pid_t openbox_ = -1;
};

[[maybe_unused]] ::testing::Environment* const AMBIENTE =
    ::testing::AddGlobalTestEnvironment(new AmbienteX);

std::string texto_propriedade(Display* d, Window w, const char* nome, Atom tipo_esperado) {
  Atom prop = XInternAtom(d, nome, False);
  Atom tipo;
  int formato;
  unsigned long n = 0, resto;
  unsigned char* dados = nullptr;
  if (XGetWindowProperty(d, w, prop, 0, 1024, False, tipo_esperado, &tipo, &formato, &n, &resto,
                         &dados) != Success) {
    return {};
  }
  std::string texto = dados != nullptr ? std::string(reinterpret_cast<char*>(dados), n) : "";
  if (dados != nullptr) XFree(dados);
  return texto;
}

std::optional<Window> procurar(Display* d, Window w, const std::string& titulo) {
  XWindowAttributes atributos;
  if (XGetWindowAttributes(d, w, &atributos) && atributos.map_state != IsUnviewable) {
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    if (texto_propriedade(d, w, "_NET_WM_NAME", utf8) == titulo ||
        texto_propriedade(d, w, "WM_NAME", XA_STRING) == titulo) {
      return w;
    }
  }
  Window raiz, pai;
  Window* filhos = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &raiz, &pai, &filhos, &n)) return std::nullopt;
  std::optional<Window> achada;
  for (unsigned int i = 0; i < n && !achada; ++i) achada = procurar(d, filhos[i], titulo);
  if (filhos != nullptr) XFree(filhos);
  return achada;
}

int ignorar_erros(Display*, XErrorEvent*) { return 0; }

}  // namespace

const std::string& tela() { return g_tela; }
const fs::path& pasta_pessoal_teste() { return g_pessoal; }

std::optional<unsigned long> achar_janela(const std::string& titulo) {
  Tela t;
  // Janelas podem sumir no meio da busca; o erro X disso não interessa.
  auto anterior = XSetErrorHandler(ignorar_erros);
  auto achada = procurar(t.d, DefaultRootWindow(t.d), titulo);
  XSync(t.d, False);
  XSetErrorHandler(anterior);
  if (!achada) return std::nullopt;
  return static_cast<unsigned long>(*achada);
}

void pedir_fechamento(unsigned long janela) {
  Tela t;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = janela;
  e.xclient.message_type = XInternAtom(t.d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(t.d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(t.d, janela, False, NoEventMask, &e);
  XFlush(t.d);
}

std::vector<std::string> estado_janela(unsigned long janela) {
  Tela t;
  Atom prop = XInternAtom(t.d, "_NET_WM_STATE", False);
  Atom tipo;
  int formato;
  unsigned long n = 0, resto;
  unsigned char* dados = nullptr;
  std::vector<std::string> nomes;
  if (XGetWindowProperty(t.d, janela, prop, 0, 64, False, XA_ATOM, &tipo, &formato, &n, &resto, &dados) ==
          Success &&
      dados != nullptr) {
    auto* atomos = reinterpret_cast<Atom*>(dados);
    for (unsigned long i = 0; i < n; ++i) {
      char* nome = XGetAtomName(t.d, atomos[i]);
      nomes.emplace_back(nome);
      XFree(nome);
    }
    XFree(dados);
  }
  return nomes;
}

std::pair<int, int> tamanho_minimo(unsigned long janela) {
  Tela t;
  XSizeHints dicas{};
  long fornecidas = 0;
  if (!XGetWMNormalHints(t.d, janela, &dicas, &fornecidas) || !(dicas.flags & PMinSize)) return {0, 0};
  return {dicas.min_width, dicas.min_height};
}

std::pair<int, int> tamanho(unsigned long janela) {
  Tela t;
  XWindowAttributes a;
  if (!XGetWindowAttributes(t.d, janela, &a)) return {0, 0};
  return {a.width, a.height};
}

long valores_icone(unsigned long janela) {
  Tela t;
  Atom prop = XInternAtom(t.d, "_NET_WM_ICON", False);
  Atom tipo;
  int formato;
  unsigned long n = 0, resto;
  unsigned char* dados = nullptr;
  if (XGetWindowProperty(t.d, janela, prop, 0, 1 << 20, False, XA_CARDINAL, &tipo, &formato, &n, &resto,
                         &dados) != Success) {
    return 0;
  }
  if (dados != nullptr) XFree(dados);
  return static_cast<long>(n);
}

void teclar(const std::string& tecla) {
  Tela t;
  const KeyCode codigo = XKeysymToKeycode(t.d, XStringToKeysym(tecla.c_str()));
  XTestFakeKeyEvent(t.d, codigo, True, CurrentTime);
  XTestFakeKeyEvent(t.d, codigo, False, CurrentTime);
  XFlush(t.d);
}

void focar(unsigned long janela) {
  Tela t;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = janela;
  e.xclient.message_type = XInternAtom(t.d, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // pedido de "ferramenta": o gerenciador obedece
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(t.d, DefaultRootWindow(t.d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(t.d);
}

void capturar_tela(const fs::path& arquivo) {
  fs::create_directories(arquivo.parent_path());
  const pid_t pid = iniciar({"import", "-display", g_tela, "-window", "root", arquivo.string()});
  int status = 0;
  waitpid(pid, &status, 0);
}

double desvio_padrao(const fs::path& imagem) {
  const std::string comando = "convert '" + imagem.string() + "' -format '%[fx:standard_deviation]' info:";
  std::unique_ptr<FILE, int (*)(FILE*)> saida(popen(comando.c_str(), "r"), pclose);
  if (!saida) return -1;
  double valor = -1;
  if (std::fscanf(saida.get(), "%lf", &valor) != 1) return -1;
  return valor;
}

bool esperar(const std::function<bool()>& condicao, std::chrono::milliseconds prazo) {
  const auto limite = std::chrono::steady_clock::now() + prazo;
  while (std::chrono::steady_clock::now() < limite) {
    if (condicao()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condicao();
}

}  // namespace teste_janela
