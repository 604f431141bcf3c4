// Perguntas de arquivo: sem janela, Downloads da pasta pessoal; com janela, o diálogo nativo,
// respondido pelo teclado como o usuário faria (XTest).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "core/comum/erros.hpp"
#include "janela/janela.hpp"
#include "plataforma/dialogos.hpp"
#include "tests/janela/ambiente_x.hpp"
#include "tests/janela/cenario.hpp"

namespace teste_janela {
namespace {

namespace fs = std::filesystem;
using quelta::janela::Janela;
using namespace std::chrono_literals;

// Troca HOME durante um teste.
class HomeProvisoria {
 public:
  // The old value is copied into a string before setenv runs, since changing the variable may
  // invalidate the pointer from getenv.
  HomeProvisoria(const fs::path& home, bool criar = true) : anterior_(std::getenv("HOME")) {
    if (criar) fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
  }
  // Running in the destructor restores HOME even when an ASSERT leaves the test early.
  ~HomeProvisoria() { setenv("HOME", anterior_.c_str(), 1); }

 private:
  std::string anterior_;
};

TEST(SalvarSemJanela, RespondeNaPastaDownloadsQueFicaCriada) {
  const fs::path home = pasta_pessoal_teste() / "home_sem_janela" / "maria";
  HomeProvisoria trocada(home, false);  // nem a pasta pessoal existe: cria com as de cima
  // A folder left over from an earlier run would make the creation check at the end prove nothing.
  ASSERT_FALSE(fs::exists(home));
  struct Caso {
    const char* sugestao;
    const char* nome;
  };
  // Only the last path component survives: "../../fora.pdf" becomes "fora.pdf". An empty
  // suggestion and ".." leave no usable name, so both become "arquivo".
  const Caso casos[] = {
      {"relatorio_vendas.xlsx", "relatorio_vendas.xlsx"},
      {"remessa 001.rem", "remessa 001.rem"},
      {"../../fora.pdf", "fora.pdf"},   // só o nome: nada sai de Downloads
      {"/etc/passwd", "passwd"},
      {"", "arquivo"},
      {"..", "arquivo"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.sugestao);
    // O caminho da ponte (sem janela) e a função da plataforma respondem o mesmo.
    const auto r = quelta::janela::perguntar_onde_salvar(nullptr, caso.sugestao);
    // ASSERT rather than EXPECT, because the lines below dereference r.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(fs::path(*r), home / "Downloads" / caso.nome);
    EXPECT_EQ(*r, quelta::plataforma::caminho_salvar_sem_janela(caso.sugestao));
  }
  // Nothing in the test created this folder, so it exists only because the questions above made
  // it, parents included.
  EXPECT_TRUE(fs::is_directory(home / "Downloads"));
}

TEST(SalvarSemJanela, DownloadsImpossivelDeCriarFalhaComMensagem) {
  const fs::path home = pasta_pessoal_teste() / "home_com_arquivo";
  HomeProvisoria trocada(home);
  // The temporary stream closes at the end of this statement, so the file is in place before the
  // call. A regular file with that name keeps the directory from being created.
  std::ofstream(home / "Downloads") << "um arquivo no lugar da pasta";
  EXPECT_THROW(quelta::plataforma::caminho_salvar_sem_janela("a.pdf"), quelta::FalhaExternaError);
}

TEST(PrimeiroCaminho, DeUmaListaValeOPrimeiro) {
  using quelta::plataforma::primeiro_caminho;
  EXPECT_EQ(primeiro_caminho({"/tmp/a.pdf", "/tmp/b.pdf"}), "/tmp/a.pdf");
  EXPECT_EQ(primeiro_caminho({"/tmp/so.pdf"}), "/tmp/so.pdf");
  // Empty entries are skipped, so the first path means the first non-empty one.
  EXPECT_EQ(primeiro_caminho({"", "/tmp/b.pdf"}), "/tmp/b.pdf");
  EXPECT_EQ(primeiro_caminho({}), std::nullopt);
}

// The lambda stores each search result in w, so w itself tells success from timeout. It throws
// because gtest's ASSERT macros cannot be used in a function that returns a value.
unsigned long esperar_janela(const std::string& titulo) {
  std::optional<unsigned long> w;
  esperar([&] { return (w = achar_janela(titulo)).has_value(); });
  if (!w) throw std::runtime_error("janela não apareceu: " + titulo);
  return *w;
}

template <typename T>
T pronto(std::future<T>& f) {
  // A bare get() would wait without limit; here a dialog that gives no answer becomes an exception
  // after 15 s.
  if (f.wait_for(15s) != std::future_status::ready) throw std::runtime_error("diálogo sem resposta");
  return f.get();
}

TEST(DialogoComJanela, SalvarAceitaASugestaoEmDownloadsECancelarRespondeAusente) {
  fs::create_directories(pasta_pessoal_teste() / "Downloads");
  Cenario c;
  c.parametros.pasta_ui = pasta_ui_com("<!DOCTYPE html><html><body></body></html>");
  c.rodar([&](Janela& j) {
    ASSERT_TRUE(esperar_js(j, "!!window.vevazo"));
    esperar_janela("Quelta Zivozo");

    // The question blocks until it is answered, so it runs on another thread and leaves the pilot
    // free to press the keys.
    auto aceito = std::async(std::launch::async, [&] { return j.perguntar_onde_salvar("boletos_marco.pdf"); });
    const unsigned long d = esperar_janela("Salvar arquivo");
    focar(d);
    // Simulated keys go to whatever has the focus, so the dialog gets time to receive it before
    // Return is sent.
    std::this_thread::sleep_for(700ms);
    teclar("Return");
    // Nothing was typed, so the answer is the suggested name inside Downloads.
    EXPECT_EQ(pronto(aceito), (pasta_pessoal_teste() / "Downloads" / "boletos_marco.pdf").string());

    auto cancelado = std::async(std::launch::async, [&] { return j.perguntar_onde_salvar("x.pdf"); });
    focar(esperar_janela("Salvar arquivo"));
    std::this_thread::sleep_for(700ms);
    teclar("Escape");
    // Cancelling answers with an absent value, not with an empty string or an exception.
    EXPECT_EQ(pronto(cancelado), std::nullopt);

    // Abrir com filtro e escolher pasta: o diálogo aparece com o título pedido; fechar cancela.
    auto aberto = std::async(std::launch::async, [&] {
      return j.escolher_arquivo("Abrir arquivo de retorno", {{"Retorno CNAB", {"*.ret", "*.RET"}}});
    });
    // The request goes straight to the dialog's window, so neither focus nor a pause is needed
    // here.
    pedir_fechamento(esperar_janela("Abrir arquivo de retorno"));
    EXPECT_EQ(pronto(aberto), std::nullopt);
    auto pasta = std::async(std::launch::async, [&] { return j.escolher_pasta("Pasta das cópias"); });
    pedir_fechamento(esperar_janela("Pasta das cópias"));
    EXPECT_EQ(pronto(pasta), std::nullopt);
  });
}

TEST(DialogoComJanela, JanelaDestruidaComDialogoAbertoRespondeAusente) {
  Cenario c;
  c.parametros.pasta_ui = pasta_ui_com("<!DOCTYPE html><html><body></body></html>");
  c.rodar([&](Janela& j) {
    ASSERT_TRUE(esperar_js(j, "!!window.vevazo"));
    auto pendente = std::async(std::launch::async, [&] { return j.perguntar_onde_salvar("a.pdf"); });
    // The dialog must be on screen before destruir(), otherwise the test would exercise a question
    // that never opened.
    esperar_janela("Salvar arquivo");
    j.destruir();
    // Destroying the window has to release the blocked thread too, or this wait would run out.
    EXPECT_EQ(pronto(pendente), std::nullopt);
    // The dialog may take a moment to leave the screen, so its absence is polled.
    EXPECT_TRUE(esperar([] { return !achar_janela("Salvar arquivo").has_value(); }));
    // Depois de destruída, nem abre.
    EXPECT_EQ(j.perguntar_onde_salvar("b.pdf"), std::nullopt);
  });
}

TEST(DialogoComJanela, PedidoNaThreadDaInterfaceEhRecusadoEmVezDeTravar) {
  Cenario c;
  c.parametros.pasta_ui = pasta_ui_com("<!DOCTYPE html><html><body></body></html>");
  // A thread do teste é a da interface: criar a janela e pedir o diálogo nela.
  auto janela = quelta::janela::criar_janela(c.parametros, c.ponte.despachante());
  // The dialog needs this same thread to run its loop, so waiting here for an answer would never
  // end; the call must throw instead.
  EXPECT_THROW(janela->perguntar_onde_salvar("a.pdf"), quelta::ErroInterno);
}

}  // namespace
}  // namespace teste_janela
