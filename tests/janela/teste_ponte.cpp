// O caminho de uma chamada da página: window.vevazo.api.<qualquer nome>(...) chega ao
// despachante numa thread de trabalho com os argumentos em ordem, e a resposta volta à promessa
// certa, mesmo com chamadas sobrepostas; uma exceção rejeita a promessa com a mensagem.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "janela/janela.hpp"
#include "tests/janela/ambiente_x.hpp"
#include "tests/janela/cenario.hpp"

namespace teste_janela {
namespace {

using quelta::janela::Janela;
using namespace std::chrono_literals;

const char* PAGINA_VAZIA = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body></body></html>";

TEST(Ponte, ArgumentosChegamEmOrdemERespostasVoltamIntactas) {
  Cenario c;
  c.parametros.pasta_ui = pasta_ui_com(PAGINA_VAZIA);
  c.ponte.extras["eco"] = [](const json& args) { return json{{"ok", true}, {"recebido", args}}.dump(); };
  // Textos que quebrariam uma resposta montada como código: aspas, barra invertida, fim de
  // script, separadores de linha do JavaScript, acentos e emoji.
  const json difíceis = json::array({"aspas \" e ' e \\ barra", "</script><script>alert(1)</script>",
                                     "linha\u2028separada\u2029e\nnova", "ação é ótima ✓ 😀", ""});
  c.rodar([&](Janela& j) {
    ASSERT_TRUE(esperar_js(j, "!!window.vevazo"));
    js(j, "window.r = null; window.vevazo.api.eco(1, 'dois', {tres: [3]}, null, true, 2.5)"
          ".then(v => window.r = v); true");
    ASSERT_TRUE(esperar_js(j, "window.r !== null"));
    EXPECT_EQ(json::parse(js(j, "window.r")),
              json::parse(R"({"ok":true,"recebido":[1,"dois",{"tres":[3]},null,true,2.5]})"));
    EXPECT_EQ(c.ponte.argumentos("eco"), json::parse(R"([1,"dois",{"tres":[3]},null,true,2.5])"));

    js(j, "window.r = null; window.vevazo.api.eco(" + difíceis.dump() + ").then(v => window.r = v); true");
    ASSERT_TRUE(esperar_js(j, "window.r !== null"));
    EXPECT_EQ(json::parse(js(j, "window.r.recebido[0]")), difíceis);

    // Sem argumentos: array vazio.
    js(j, "window.r = null; window.vevazo.api.eco().then(v => window.r = v); true");
    ASSERT_TRUE(esperar_js(j, "window.r !== null"));
    EXPECT_EQ(c.ponte.argumentos("eco"), json::array());
    // await no próprio Proxy não o confunde com promessa.
    EXPECT_EQ(js(j, "typeof window.vevazo.api.then"), "\"undefined\"");
  });
}

TEST(Ponte, ExcecaoRejeitaSoAquelaChamadaComAMensagem) {
  Cenario c;
  c.parametros.pasta_ui = pasta_ui_com(PAGINA_VAZIA);
  c.ponte.extras["quebra"] = [](const json&) -> std::string {
    throw std::runtime_error("Banco de dados indisponível.");
  };
  c.ponte.extras["torta"] = [](const json&) -> std::string { return "{isto não é json"; };
  c.rodar([&](Janela& j) {
    ASSERT_TRUE(esperar_js(j, "!!window.vevazo"));
    js(j, "window.e = null; window.vevazo.api.quebra().then(() => window.e = 'resolveu', "
          "x => window.e = x.message); true");
    ASSERT_TRUE(esperar_js(j, "window.e !== null"));
    EXPECT_EQ(js(j, "window.e"), "\"Banco de dados indisponível.\"");

    // Operação que a ponte não conhece também só rejeita; a seguinte funciona.
    js(j, "window.e = null; window.vevazo.api.nao_existe().catch(x => window.e = x.message); true");
    ASSERT_TRUE(esperar_js(j, "window.e !== null"));
    EXPECT_EQ(js(j, "window.e"), "\"Operação desconhecida: nao_existe\"");

    js(j, "window.e = null; window.vevazo.api.torta().catch(x => window.e = x.message); true");
    ASSERT_TRUE(esperar_js(j, "window.e !== null"));
    EXPECT_EQ(js(j, "window.e"), "\"Resposta inválida do sistema.\"");

    js(j, "window.s = null; window.vevazo.api.status().then(v => window.s = v.versao); true");
    ASSERT_TRUE(esperar_js(j, "window.s !== null"));
    EXPECT_EQ(js(j, "window.s"), "\"0.1.0\"");
  });
}

TEST(Ponte, ChamadasSobrepostasRodamForaDaThreadDaInterfaceECadaUmaRecebeASua) {
  Cenario c;
  c.parametros.pasta_ui = pasta_ui_com(PAGINA_VAZIA);
  const auto thread_interface = std::this_thread::get_id();
  std::mutex m;
  std::set<std::thread::id> threads;
  auto anotar = [&] {
    std::lock_guard t(m);
    threads.insert(std::this_thread::get_id());
  };
  c.ponte.extras["lenta"] = [&](const json& a) {
    anotar();
    std::this_thread::sleep_for(700ms);
    return json{{"quem", "lenta"}, {"n", a.at(0)}}.dump();
  };
  c.ponte.extras["rapida"] = [&](const json& a) {
    anotar();
    return json{{"quem", "rapida"}, {"n", a.at(0)}}.dump();
  };
  c.rodar([&](Janela& j) {
    ASSERT_TRUE(esperar_js(j, "!!window.vevazo"));
    js(j, R"(window.ordem = [];
      const api = window.vevazo.api;
      Promise.all([
        api.lenta(1).then(v => { window.ordem.push(v); return v; }),
        api.rapida(2).then(v => { window.ordem.push(v); return v; }),
        api.rapida(3).then(v => { window.ordem.push(v); return v; }),
      ]).then(t => window.todas = t); true)");
    ASSERT_TRUE(esperar_js(j, "!!window.todas"));
    // Na ordem das chamadas, cada promessa com a sua resposta ...
    EXPECT_EQ(json::parse(js(j, "window.todas")),
              json::parse(R"([{"quem":"lenta","n":1},{"quem":"rapida","n":2},{"quem":"rapida","n":3}])"));
    // ... e a lenta terminou por último: não segurou as outras.
    EXPECT_EQ(json::parse(js(j, "window.ordem[2]")), json::parse(R"({"quem":"lenta","n":1})"));
  });
  std::lock_guard t(m);
  EXPECT_FALSE(threads.contains(thread_interface)) << "o despachante não pode rodar na thread da interface";
  EXPECT_GE(threads.size(), 2u);
}

TEST(Ponte, PaginaNaoNavegaParaForaDoPrograma) {
  Cenario c;
  c.parametros.pasta_ui = pasta_ui_com(PAGINA_VAZIA);
  c.rodar([&](Janela& j) {
    ASSERT_TRUE(esperar_js(j, "!!window.vevazo"));
    js(j, "window.marca = 42; location.href = 'http://127.0.0.1:9/'; true");
    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(js(j, "location.href"), "\"quelta://app/index.html\"");
    EXPECT_EQ(js(j, "window.marca"), "42") << "a página não deveria ter sido trocada";
    js(j, "window.open('http://127.0.0.1:9/'); true");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(js(j, "window.marca"), "42");
  });
}

}  // namespace
}  // namespace teste_janela
