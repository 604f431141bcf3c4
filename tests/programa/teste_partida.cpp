// O executável de verdade, como o usuário o usa: a partida abre a janela maximizada com a
// página; o botão fechar só pergunta, e a janela some e o processo sai com 0 quando a pergunta
// é confirmada pelo teclado. Uma falha ao preparar os bancos termina o processo antes de
// existir janela. A primeira partida deixa os dois bancos na pasta de dados, com o
// administrador inicial guardado só como hash.
#include <gtest/gtest.h>

// Depois do gtest: as macros do Xlib (None, Bool, Status) estragam os cabeçalhos dele.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>

#include "tests/janela/ambiente_x.hpp"
#include "tests/programa/programa.hpp"

extern char** environ;

namespace teste_programa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste_janela::achar_janela;
using teste_janela::esperar;

const std::string TITULO = "Quelta Zivozo";

// A máquina de testes roda vários programas ao mesmo tempo; o WebKit pode demorar a subir.
constexpr auto PRAZO_JANELA = 90s;

struct Saida {
  int status = -1;
  std::string texto;
};

// Roda um programa de fora (sqlite3, python3) sem shell e devolve o status e o stdout.
Saida rodar(const std::vector<std::string>& argumentos) {
  int tubo[2];
  if (pipe(tubo) != 0) throw std::runtime_error("pipe falhou");
  std::vector<char*> argv;
  for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, tubo[1], 1);
  posix_spawn_file_actions_addclose(&acoes, tubo[0]);
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  close(tubo[1]);
  Saida s;
  if (r != 0) {
    close(tubo[0]);
    throw std::runtime_error("não iniciou " + argumentos[0]);
  }
  char bloco[4096];
  ssize_t n;
  while ((n = read(tubo[0], bloco, sizeof bloco)) > 0) s.texto.append(bloco, static_cast<size_t>(n));
  close(tubo[0]);
  waitpid(pid, &s.status, 0);
  while (!s.texto.empty() && (s.texto.back() == '\n' || s.texto.back() == '\r')) s.texto.pop_back();
  return s;
}

std::string ler_arquivo(const fs::path& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

void gravar_arquivo(const fs::path& arquivo, const std::string& conteudo) {
  fs::create_directories(arquivo.parent_path());
  std::ofstream saida(arquivo, std::ios::binary);
  saida << conteudo;
}

// A janela com o título, enquanto o processo vive; vazio se ele acabou ou o prazo passou.
std::optional<unsigned long> esperar_janela(Programa& p) {
  std::optional<unsigned long> w;
  esperar([&] { return (w = achar_janela(TITULO)).has_value() || p.acabou(); }, PRAZO_JANELA);
  return w;
}

bool tem(const std::vector<std::string>& v, const std::string& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// Captura da tela inteira na pasta provisória do programa (medida ali, sem arquivo velho nem
// de outro processo no caminho), com uma cópia em artefatos/programa/ para olhar depois de uma
// falha.
fs::path capturar(const Programa& p, const std::string& nome) {
  const fs::path arquivo = p.raiz() / "capturas" / (nome + ".png");
  std::error_code erro;
  fs::remove(arquivo, erro);
  teste_janela::capturar_tela(arquivo);
  const fs::path artefatos = fs::path(QUELTA_BUILD) / "artefatos" / "programa";
  fs::create_directories(artefatos, erro);
  fs::copy_file(arquivo, artefatos / (nome + ".png"), fs::copy_options::overwrite_existing, erro);
  return arquivo;
}

// Brilho médio da imagem (0 a 1), medido pelo ImageMagick; -1 se a captura falhou.
double brilho(const fs::path& imagem) {
  if (!fs::exists(imagem)) return -1;
  const Saida s = rodar({"convert", imagem.string(), "-format", "%[fx:mean]", "info:"});
  return s.status == 0 && !s.texto.empty() ? std::stod(s.texto) : -1;
}

// O foco de teclado do X está na janela (ou numa filha dela): só então as teclas do XTest
// chegam à página, e na ordem, depois do FocusIn.
bool com_foco(unsigned long janela) {
  Display* d = XOpenDisplay(teste_janela::tela().c_str());
  if (d == nullptr) return false;
  Window foco = 0;
  int volta = 0;
  XGetInputFocus(d, &foco, &volta);
  bool dentro = false;
  for (int passos = 0; foco != 0 && foco != PointerRoot && passos < 32 && !dentro; ++passos) {
    if (foco == janela) {
      dentro = true;
      break;
    }
    Window raiz, pai;
    Window* filhos = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, foco, &raiz, &pai, &filhos, &n)) break;
    if (filhos != nullptr) XFree(filhos);
    if (pai == raiz) break;
    foco = pai;
  }
  XCloseDisplay(d);
  return dentro;
}

// Foca a janela e tecla; false se o foco não chegou a ela.
bool teclar_na(unsigned long janela, const std::vector<std::string>& teclas) {
  teste_janela::focar(janela);
  if (!esperar([&] { return com_foco(janela); }, 10s)) return false;
  for (const auto& t : teclas) teste_janela::teclar(t);
  return true;
}

// O fundo escuro da pergunta da página cobre a tela: o brilho cai bem abaixo do da página
// sozinha. Enquanto a página ainda não tem a função de confirmação, um pedido de fechamento não
// mostra nada; por isso o pedido se repete até a pergunta aparecer ou o prazo acabar. A janela
// que fechou também escurece a tela (fica o fundo preto), então ela precisa continuar lá.
bool pedir_fechamento_e_ver_pergunta(Programa& p, unsigned long janela, double brilho_pagina) {
  const auto limite = std::chrono::steady_clock::now() + 60s;
  const auto perguntando = [&] {
    const double agora = brilho(capturar(p, "pergunta"));
    const bool escura = agora >= 0 && agora < brilho_pagina * 0.8;
    return escura && !p.acabou() && achar_janela(TITULO).has_value();
  };
  while (std::chrono::steady_clock::now() < limite && !p.acabou() && achar_janela(TITULO)) {
    teste_janela::pedir_fechamento(janela);
    if (esperar(perguntando, 3s)) return true;
  }
  return false;
}

TEST(Programa, FecharSoPerguntaEConfirmarPeloTecladoFechaESaiComZero) {
  Programa p;
  p.iniciar();
  const std::optional<unsigned long> w = esperar_janela(p);
  ASSERT_TRUE(w) << "a janela \"" << TITULO << "\" não apareceu; saída do programa:\n" << p.saida();
  EXPECT_TRUE(esperar([&] {
    const auto estado = teste_janela::estado_janela(*w);
    return tem(estado, "_NET_WM_STATE_MAXIMIZED_VERT") && tem(estado, "_NET_WM_STATE_MAXIMIZED_HORZ");
  })) << "a janela deveria abrir maximizada";

  // A página pintada e parada: uma tela lisa é o web-view ainda em branco, e duas capturas
  // seguidas com o mesmo brilho dizem que a pintura terminou.
  double brilho_pagina = -1;
  ASSERT_TRUE(esperar([&] {
    const fs::path pagina = capturar(p, "pagina");
    const double anterior = brilho_pagina;
    brilho_pagina = brilho(pagina);
    return anterior >= 0 && brilho_pagina >= 0 && std::abs(brilho_pagina - anterior) < 0.005 &&
           teste_janela::desvio_padrao(pagina) > 0.1;
  }, 60s)) << "a página não foi pintada";
  ASSERT_GT(brilho_pagina, 0.3) << "a página de entrada é clara";

  // O botão fechar não fecha: a página pergunta, a janela e o processo continuam.
  ASSERT_TRUE(pedir_fechamento_e_ver_pergunta(p, *w, brilho_pagina))
      << "a pergunta de saída não apareceu com a janela aberta; saída do programa:\n" << p.saida();

  // Escape desiste: a pergunta some, a janela fica.
  ASSERT_TRUE(teclar_na(*w, {"Escape"})) << "a janela não recebeu o foco";
  EXPECT_TRUE(esperar([&] { return brilho(capturar(p, "depois_do_escape")) > brilho_pagina * 0.9; }, 10s))
      << "Escape deveria fechar a pergunta";
  EXPECT_FALSE(p.acabou()) << p.saida();
  ASSERT_TRUE(achar_janela(TITULO).has_value()) << "desistir de sair não pode fechar a janela";

  // Um novo pedido pergunta de novo. O foco começa em Cancelar; Tab leva a Sair, Enter confirma.
  ASSERT_TRUE(pedir_fechamento_e_ver_pergunta(p, *w, brilho_pagina)) << "o segundo pedido não perguntou";
  ASSERT_TRUE(teclar_na(*w, {"Tab", "Return"})) << "a janela não recebeu o foco";

  const std::optional<int> status = p.esperar_fim(30s);
  ASSERT_TRUE(status) << "o processo não terminou depois de confirmada a saída";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << descrever(*status) << "; saída do programa:\n" << p.saida();
  EXPECT_FALSE(achar_janela(TITULO).has_value()) << "a janela deveria ter sumido";
  EXPECT_TRUE(p.grupo_vazio(15s)) << "processos abertos pelo programa ficaram vivos depois do fim";
}

// Falhas ao preparar os bancos: o processo termina sem sucesso antes de criar a janela, e o
// arquivo que estava no caminho não é tocado.
TEST(Programa, FalhaAoPrepararOsBancosTerminaSemJanelaENaoMexeNoArquivo) {
  const std::string LIXO = std::string(2048, 'x') + "\nisto é uma planilha, não um banco SQLite\n";
  struct Caso {
    const char* nome;
    // Prepara o programa e devolve o arquivo que estava no caminho.
    std::function<fs::path(Programa&)> preparar;
  };
  const std::vector<Caso> casos = {
      {"LOCALAPPDATA é um arquivo comum: a pasta de dados não pode ser criada",
       [&](Programa& p) {
         const fs::path arquivo = p.raiz() / "locais_arquivo";
         gravar_arquivo(arquivo, LIXO);
         p.definir("LOCALAPPDATA", arquivo.string());
         return arquivo;
       }},
      {"banco da empresa (instalação antiga) não é um banco",
       [&](Programa& p) {
         const fs::path arquivo = p.pasta_dados() / "quelta_pdv.db";
         gravar_arquivo(arquivo, LIXO);
         return arquivo;
       }},
      {"banco da instalação não é um banco",
       [&](Programa& p) {
         const fs::path arquivo = p.pasta_dados() / "quelta_instalacao.db";
         gravar_arquivo(arquivo, LIXO);
         return arquivo;
       }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Programa p;
    const fs::path arquivo = caso.preparar(p);
    p.iniciar();
    bool viu_janela = false;
    std::optional<int> status;
    esperar([&] {
      viu_janela = viu_janela || achar_janela(TITULO).has_value();
      return (status = p.esperar_fim(0ms)).has_value();
    }, PRAZO_JANELA);
    ASSERT_TRUE(status) << "o processo deveria ter terminado; saída:\n" << p.saida();
    EXPECT_FALSE(viu_janela) << "nenhuma janela deveria aparecer";
    // A exceção sai de main sem tratamento: termina por abort ou com status diferente de 0;
    // outro sinal (SIGSEGV) seria uma queda, não a falha esperada.
    const bool falhou = (WIFEXITED(*status) && WEXITSTATUS(*status) != 0) ||
                        (WIFSIGNALED(*status) && WTERMSIG(*status) == SIGABRT);
    EXPECT_TRUE(falhou) << descrever(*status) << "; saída:\n" << p.saida();
    EXPECT_EQ(ler_arquivo(arquivo), LIXO) << "o arquivo no caminho foi alterado";
    EXPECT_TRUE(p.grupo_vazio(15s));
  }
}

std::vector<std::string> campos(const std::string& linha) {
  std::vector<std::string> partes;
  std::stringstream fluxo(linha);
  std::string parte;
  while (std::getline(fluxo, parte, '|')) partes.push_back(parte);
  return partes;
}

TEST(Programa, PrimeiraPartidaCriaOsBancosEOAdministradorSoComHashDaSenha) {
  Programa p;
  p.iniciar();
  ASSERT_TRUE(esperar_janela(p)) << "a janela não apareceu; saída do programa:\n" << p.saida();
  const fs::path instalacao = p.pasta_dados() / "quelta_instalacao.db";
  const fs::path empresa = p.pasta_dados() / "quelta_pdv.db";

  // O administrador nasce quando a página pede o status; o sqlite3 lê o banco em uso (WAL).
  Saida usuarios;
  esperar([&] {
    if (!fs::exists(instalacao)) return false;
    usuarios = rodar({"sqlite3", "-separator", "|", instalacao.string(),
                      "SELECT (SELECT count(*) FROM usuarios), login, ativo, primeiro_acesso, senha_hash "
                      "FROM usuarios"});
    return usuarios.status == 0 && !usuarios.texto.empty();
  }, 60s);
  ASSERT_FALSE(usuarios.texto.empty()) << "nenhum usuário em " << instalacao << "; saída:\n" << p.saida();
  const std::vector<std::string> admin = campos(usuarios.texto);
  ASSERT_EQ(admin.size(), 5u) << usuarios.texto;
  EXPECT_EQ(admin[0], "1") << "um único administrador inicial";
  EXPECT_EQ(admin[1], "admin");
  EXPECT_EQ(admin[2], "1");
  EXPECT_EQ(admin[3], "1") << "o primeiro acesso deve pedir a troca da senha";
  const std::string& hash = admin[4];
  EXPECT_EQ(hash.find(SENHA_INICIAL), std::string::npos) << "senha em claro no hash";

  // O hashlib do Python confere o hash: PBKDF2-SHA256 da senha com o sal e as iterações
  // gravados, e outra senha não confere.
  const char* CONFERIR = R"(import hashlib, sys
_, n, sal, chave = sys.argv[2].split('$')
d = lambda s: hashlib.pbkdf2_hmac('sha256', s.encode(), bytes.fromhex(sal), int(n)).hex()
print(sys.argv[2].startswith('pbkdf2_sha256$'), int(n) >= 100000, d(sys.argv[1]) == chave,
      d(sys.argv[1] + 'x') == chave))";
  EXPECT_EQ(rodar({"/usr/bin/python3", "-c", CONFERIR, SENHA_INICIAL, hash}).texto, "True True True False");

  // Nem nos arquivos do banco (o WAL incluído) a senha aparece.
  for (const auto& entrada : fs::directory_iterator(p.pasta_dados())) {
    if (!entrada.is_regular_file()) continue;
    EXPECT_EQ(ler_arquivo(entrada.path()).find(SENHA_INICIAL), std::string::npos)
        << "senha em claro em " << entrada.path();
  }

  // O banco da empresa (sem empresa cadastrada, o da instalação antiga) existe e é íntegro.
  ASSERT_TRUE(esperar([&] { return fs::exists(empresa); }, 10s)) << empresa;
  EXPECT_EQ(rodar({"sqlite3", empresa.string(), "PRAGMA integrity_check"}).texto, "ok");
  EXPECT_EQ(rodar({"sqlite3", empresa.string(),
                   "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'produtos'"})
                .texto,
            "1");
  EXPECT_EQ(rodar({"sqlite3", instalacao.string(), "PRAGMA integrity_check"}).texto, "ok");
}

}  // namespace
}  // namespace teste_programa
