// Gravação segura de arquivos: destino que não é arquivo comum (pasta, dispositivo, fila, link para
// dispositivo) recusado sem tocar em nada; link seguido e mantido; modo do arquivo trocado
// preservado; temporários de processos mortos apagados; sem substituir, o nome ganha " (n)";
// disco cheio (um tmpfs pequeno, ou o limite de tamanho de arquivo quando não dá para montar)
// deixa o arquivo antigo inteiro e nenhuma sobra.
#include "core/comum/arquivo.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quelta {
namespace {

namespace fs = std::filesystem;
using arquivo::SeExistir;

std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}
void escrever(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
size_t entradas(const fs::path& pasta) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(pasta), fs::directory_iterator{}));
}
std::string falha(const fs::path& p, const std::string& bytes, SeExistir se = SeExistir::Substituir) {
  try {
    arquivo::gravar(p.string(), bytes, se);
  } catch (const GravacaoArquivoError& e) {
    return e.what();
  }
  return "";
}

class Gravacao : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta = fs::temp_directory_path() / ("quelta_arquivo_" + std::to_string(::getpid()));
    fs::remove_all(pasta);
    fs::create_directories(pasta);
  }
  void TearDown() override {
    if (montado) ::umount(tmpfs.c_str());
    fs::remove_all(pasta);
  }
  fs::path pasta, tmpfs;
  bool montado = false;
};

TEST_F(Gravacao, NovoETrocaMantendoModoSemSobras) {
  const fs::path a = pasta / "lista.csv";
  auto g = arquivo::gravar(a.string(), "um", SeExistir::Substituir);
  EXPECT_EQ(g.caminho, a.string());
  EXPECT_EQ(g.tamanho, 2u);
  EXPECT_EQ(ler(a), "um");
  ::chmod(a.c_str(), 0640);
  arquivo::gravar(a.string(), "dois", SeExistir::Substituir);
  EXPECT_EQ(ler(a), "dois");
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entradas(pasta), 1u);  // nenhum temporário ficou
}

TEST_F(Gravacao, LinkSeguidoEDestinosQueNaoSaoArquivoComum) {
  // O link fica link; o arquivo para onde aponta, noutra pasta, é o trocado.
  fs::create_directories(pasta / "real");
  const fs::path alvo = pasta / "real" / "dados.csv";
  escrever(alvo, "antigo");
  fs::create_symlink("real/dados.csv", pasta / "atalho.csv");
  arquivo::gravar((pasta / "atalho.csv").string(), "novo", SeExistir::Substituir);
  EXPECT_TRUE(fs::is_symlink(pasta / "atalho.csv"));
  EXPECT_EQ(ler(alvo), "novo");
  EXPECT_EQ(entradas(pasta / "real"), 1u);

  // Dispositivo (um nó próprio quando o sistema deixa criar, senão /dev/null), fila, pasta e
  // links para eles: recusados, e nada muda.
  fs::path dispositivo = pasta / "nulo";
  if (::mknod(dispositivo.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) dispositivo = "/dev/null";
  ASSERT_EQ(::mkfifo((pasta / "fila").c_str(), 0600), 0);
  fs::create_directories(pasta / "pasta");
  fs::create_symlink(dispositivo, pasta / "link_dispositivo");
  fs::create_symlink("link_dispositivo", pasta / "link_de_link");
  const std::string nao_comum = "Não foi possível gravar o arquivo: o destino não é um arquivo comum.";
  struct Caso {
    fs::path destino;
    std::string erro;
  } casos[] = {
      {dispositivo, nao_comum},
      {pasta / "fila", nao_comum},
      {pasta / "link_dispositivo", nao_comum},
      {pasta / "link_de_link", nao_comum},
      {pasta / "pasta", "Não foi possível gravar o arquivo: o destino é uma pasta."},
      {pasta / "nao_existe" / "x.csv", "Não foi possível gravar o arquivo: a pasta não existe."},
      {"", "Não foi possível gravar o arquivo: nenhum caminho foi informado."},
  };
  const size_t antes = entradas(pasta);
  for (const Caso& c : casos) EXPECT_EQ(falha(c.destino, "x"), c.erro) << c.destino;
  EXPECT_EQ(entradas(pasta), antes);
  struct stat st {};
  ASSERT_EQ(::lstat(dispositivo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_TRUE(fs::is_symlink(pasta / "link_dispositivo"));
}

TEST_F(Gravacao, SemSubstituirGanhaSufixoENuncaTrocaOQueExiste) {
  const fs::path a = pasta / "lista.csv";
  escrever(a, "do usuário");
  fs::create_symlink("lista.csv", pasta / "atalho.csv");
  struct Caso {
    const char* pedido;
    const char* gravado;
  } casos[] = {
      {"lista.csv", "lista (2).csv"},
      {"lista.csv", "lista (3).csv"},
      {"atalho.csv", "atalho (2).csv"},  // o link não é seguido: o nome já existe
      {"nova.csv", "nova.csv"},
  };
  for (const Caso& c : casos) {
    auto g = arquivo::gravar((pasta / c.pedido).string(), c.pedido, SeExistir::NovoNome);
    EXPECT_EQ(g.caminho, (pasta / c.gravado).string());
    EXPECT_EQ(ler(pasta / c.gravado), c.pedido);
  }
  EXPECT_EQ(ler(a), "do usuário");
  EXPECT_TRUE(fs::is_symlink(pasta / "atalho.csv"));
}

TEST_F(Gravacao, TemporariosDeProcessosMortosSaem) {
  pid_t filho = ::fork();
  if (filho == 0) ::_exit(0);
  ASSERT_GT(filho, 0);
  ::waitpid(filho, nullptr, 0);  // pid de um processo que já não existe
  const fs::path morto = pasta / (".quelta-tmp-" + std::to_string(filho) + "-0");
  const fs::path vivo = pasta / (".quelta-tmp-" + std::to_string(::getppid()) + "-0");
  const fs::path alheio = pasta / ".quelta-tmpx";
  for (const auto& p : {morto, vivo, alheio}) escrever(p, "meio arquivo");
  arquivo::gravar((pasta / "a.csv").string(), "x", SeExistir::Substituir);
  EXPECT_FALSE(fs::exists(morto));
  EXPECT_TRUE(fs::exists(vivo));
  EXPECT_TRUE(fs::exists(alheio));
}

// Disco cheio no meio da gravação: o arquivo antigo fica inteiro e o temporário sai.
TEST_F(Gravacao, DiscoCheioNaoEstragaOArquivoAntigo) {
  tmpfs = pasta / "tmpfs";
  fs::create_directories(tmpfs);
  montado = ::mount("tmpfs", tmpfs.c_str(), "tmpfs", 0, "size=64k") == 0;
  const std::string grande(1 << 20, 'x');
  std::string erro;
  fs::path destino;
  if (montado) {
    destino = tmpfs / "antigo.csv";
    escrever(destino, "antigo");
    erro = falha(destino, grande);
    EXPECT_EQ(erro, "Não foi possível gravar o arquivo: não há espaço livre no disco.");
  } else {
    // Sem direito de montar: o limite de tamanho de arquivo do processo faz o mesmo papel.
    destino = pasta / "antigo.csv";
    escrever(destino, "antigo");
    rlimit antes{};
    ::getrlimit(RLIMIT_FSIZE, &antes);
    auto sinal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit pouco = antes;
    pouco.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &pouco);
    erro = falha(destino, grande);
    ::setrlimit(RLIMIT_FSIZE, &antes);
    ::signal(SIGXFSZ, sinal);
    EXPECT_EQ(erro, "Não foi possível gravar o arquivo: o arquivo é grande demais para esse disco.");
  }
  EXPECT_EQ(ler(destino), "antigo");
  EXPECT_EQ(entradas(destino.parent_path()), montado ? 1u : 2u);  // sem tmpfs, a pasta dele fica
}

}  // namespace
}  // namespace quelta
