// Os arquivos da página pelo esquema quelta://app/: só o que está dentro da pasta ui, com o
// tipo de conteúdo certo; nenhuma grafia de caminho sai da pasta.
#include <gtest/gtest.h>

#include <fstream>

#include "janela/janela.hpp"
#include "janela/recursos.hpp"
#include "tests/janela/ambiente_x.hpp"
#include "tests/janela/cenario.hpp"

namespace teste_janela {
namespace {

namespace fs = std::filesystem;
using quelta::janela::resolver_recurso;

// Builds a fresh folder tree for each test: a ui folder to be served, a secret file next to it,
// and links inside ui that lead back out. The table test calls resolver_recurso on this tree
// directly, and the last test repeats the main cases through a real window and fetch.
class Recursos : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name keeps the two fixture tests apart. The links below must not exist yet, because
    // these create_symlink overloads throw when the name is taken.
    raiz_ = pasta_pessoal_teste() / ("recursos_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    ui_ = raiz_ / "ui";
    fs::create_directories(ui_ / "js");
    std::ofstream(ui_ / "index.html") << "<p>oi</p>";
    std::ofstream(ui_ / "js" / "app.js") << "1";
    std::ofstream(ui_ / "nome com espaço.txt") << "ok";
    std::ofstream(raiz_ / "segredo.txt") << "não pode sair";
    // The link targets raiz_, so ui/atalho_pasta/segredo.txt looks inside ui by its text alone
    // while the real file lies outside.
    fs::create_directory_symlink(raiz_, ui_ / "atalho_pasta");
    fs::create_symlink(raiz_ / "segredo.txt", ui_ / "atalho.txt");
  }
  fs::path raiz_, ui_;
};

TEST_F(Recursos, CaminhosDentroDaPastaSaoServidosEOsDeForaRecusados) {
  struct Caso {
    const char* caminho;
    const char* esperado;  // relativo a ui, ou nullptr para recusado
  };
  const Caso casos[] = {
      {"", "index.html"},
      {"index.html", "index.html"},
      {"js/app.js", "js/app.js"},
      {"js//./app.js?v=2#x", "js/app.js"},
      {"nome%20com%20espa%C3%A7o.txt", "nome com espaço.txt"},
      {"../segredo.txt", nullptr},
      {"js/../../segredo.txt", nullptr},
      {"%2e%2e/segredo.txt", nullptr},
      {"%2E%2E%2Fsegredo.txt", nullptr},
      {"..%5csegredo.txt", nullptr},
      {"index.html%00.png", nullptr},
      {"%zz", nullptr},
      {"abc%2", nullptr},
      {"atalho.txt", nullptr},
      {"atalho_pasta/segredo.txt", nullptr},
      {"js", nullptr},
      {"nao_existe.js", nullptr},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caminho);
    const auto r = resolver_recurso(ui_, caso.caminho);
    if (caso.esperado == nullptr) {
      EXPECT_FALSE(r.has_value()) << r.value_or("");
    } else {
      ASSERT_TRUE(r.has_value());
      // canonical needs an existing file and resolves links, so the resolver must return the real
      // absolute path, not the requested spelling.
      EXPECT_EQ(*r, fs::canonical(ui_ / caso.esperado));
    }
  }
}

TEST(PastaUi, PadraoEhAPastaUiAoLadoDoExecutavel) {
  // O programa de teste fica na raiz da pasta de build.
  EXPECT_EQ(quelta::janela::pasta_ui_ao_lado_do_executavel(), fs::canonical(QUELTA_BUILD) / "ui");
}

// Only the path text matters here: the files are never created. A name without an extension falls
// back to the generic binary type.
TEST(TipoConteudo, PelaExtensaoSemDiferencaDeCaixa) {
  EXPECT_EQ(quelta::janela::tipo_conteudo("a/index.HTML"), "text/html; charset=utf-8");
  EXPECT_EQ(quelta::janela::tipo_conteudo("js/app.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(quelta::janela::tipo_conteudo("css/app.css"), "text/css; charset=utf-8");
  EXPECT_EQ(quelta::janela::tipo_conteudo("img/icone_app.ico"), "image/x-icon");
  EXPECT_EQ(quelta::janela::tipo_conteudo("img/logo.svg"), "image/svg+xml");
  EXPECT_EQ(quelta::janela::tipo_conteudo("sem_extensao"), "application/octet-stream");
}

// O mesmo, pedido de dentro da página por fetch: o que a janela serve de fato.
TEST_F(Recursos, PaginaSoLeArquivosDaPastaUi) {
  std::ofstream(ui_ / "index.html") << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body></body></html>";
  fs::create_directories(ui_ / "img");
  fs::copy_file(pasta_ui_real() / "img" / "icone_app.ico", ui_ / "img" / "icone_app.ico");
  Cenario c;
  c.parametros.pasta_ui = ui_;
  c.rodar([&](quelta::janela::Janela& j) {
    ASSERT_TRUE(esperar_js(j, "!!window.vevazo"));
    // fetch is asynchronous, so the script clears window.b and returns at once, and the C++ side
    // polls until a result or failure is stored. The path goes into a single-quoted script string
    // and must not contain a quote.
    auto buscar = [&](const std::string& caminho) {
      js(j, "window.b = null; fetch('quelta://app/" + caminho +
                "').then(r => r.ok ? r.text().then(t => window.b = [r.headers.get('content-type'), t])"
                "                  : (window.b = ['falhou', r.status]))"
                ".catch(() => window.b = ['falhou', 0]); true");
      // On timeout the null result fails the comparison, since indexing it yields null.
      if (!esperar_js(j, "window.b !== null")) return json(nullptr);
      return json::parse(js(j, "window.b"));
    };
    EXPECT_EQ(buscar("js/app.js"), json::parse(R"(["text/javascript; charset=utf-8","1"])"));
    EXPECT_EQ(buscar("nome%20com%20espa%C3%A7o.txt")[1], "ok");
    // The URL parser already collapses %2e%2e, so the first case asks for segredo.txt at the root
    // of ui, where it does not exist; %2f survives parsing and reaches the handler still encoded.
    for (const char* fora : {"%2e%2e/segredo.txt", "..%2fsegredo.txt", "atalho.txt", "atalho_pasta/segredo.txt"}) {
      SCOPED_TRACE(fora);
      EXPECT_EQ(buscar(fora)[0], "falhou");
    }
  });
}

}  // namespace
}  // namespace teste_janela
