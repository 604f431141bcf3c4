// O fechamento combinado com a página: um pedido de fechamento recusado pergunta à página, e a
// janela só fecha depois que a página chama `fechar`. Também as propriedades da janela vistas
// pelo gerenciador de janelas (título, maximizada, tamanho mínimo, ícone, minimizar).
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "janela/janela.hpp"
#include "tests/janela/ambiente_x.hpp"
#include "tests/janela/cenario.hpp"

namespace teste_janela {
namespace {

using quelta::janela::Janela;
using namespace std::chrono_literals;

// The counter turns each question put to the page into a number the test can read: two refused
// requests leave chamadas at 2.
const char* PAGINA_QUE_CONTA = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<script>window.chamadas = 0; window.confirmarFechamentoSistema = function () { window.chamadas++; };</script>
</body></html>)";

// Leaves confirmarFechamentoSistema undefined, to exercise the check made before the function is
// called.
const char* PAGINA_SEM_FUNCAO = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<p>sem confirmação</p></body></html>)";

bool tem(const std::vector<std::string>& v, const std::string& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// Without an argument it waits for the main window. The X identifier it returns is what the window
// manager helpers take.
unsigned long esperar_janela(const std::string& titulo = "Quelta Zivozo") {
  std::optional<unsigned long> w;
  esperar([&] { return (w = achar_janela(titulo)).has_value(); });
  if (!w) throw std::runtime_error("janela não apareceu: " + titulo);
  return *w;
}

TEST(Fechamento, PedidoRecusadoPerguntaAPaginaACadaVezESoFechaComFechar) {
  Cenario c;
  c.parametros.pasta_ui = pasta_ui_com(PAGINA_QUE_CONTA);
  c.rodar([&](Janela& janela) {
    // Both halves matter: the first shows that the page's script has run, the second that the
    // bridge the test calls later is there.
    ASSERT_TRUE(esperar_js(janela, "typeof window.chamadas === 'number' && !!window.vevazo"));
    const unsigned long w = esperar_janela();

    // A janela como o gerenciador a vê.
    ASSERT_TRUE(esperar([&] {
      const auto estado = estado_janela(w);
      return tem(estado, "_NET_WM_STATE_MAXIMIZED_VERT") && tem(estado, "_NET_WM_STATE_MAXIMIZED_HORZ");
    })) << "a janela deveria abrir maximizada";
    EXPECT_EQ(tamanho_minimo(w), std::make_pair(1024, 700));
    // _NET_WM_ICON holds width and height before the pixels, so more than 2 values means there is
    // image data.
    EXPECT_GT(valores_icone(w), 2) << "sem _NET_WM_ICON: o ícone .ico não foi carregado";

    pedir_fechamento(w);
    ASSERT_TRUE(esperar_js(janela, "window.chamadas === 1"));
    // The count has already reached 1; the pause leaves time for a repeated question to show up
    // before it is read again.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(js(janela, "window.chamadas"), "1") << "um pedido, uma pergunta";
    EXPECT_FALSE(janela.destruida());
    EXPECT_TRUE(achar_janela("Quelta Zivozo").has_value());

    pedir_fechamento(w);
    // The counter is never reset, so 2 proves that an earlier refusal does not silence the next
    // request.
    ASSERT_TRUE(esperar_js(janela, "window.chamadas === 2"));
    EXPECT_FALSE(janela.destruida());

    // A página confirma: fechar marca o fechamento e destrói a janela; o laço termina.
    js(janela, "window.vevazo.api.fechar(); true");
    // The call to fechar is handled on a worker thread and the script does not wait for it, so
    // destruction has to be polled.
    ASSERT_TRUE(esperar([&] { return janela.destruida(); }));
    EXPECT_TRUE(esperar([] { return !achar_janela("Quelta Zivozo").has_value(); }));
  });
  // rodar() destroys a window that the script left open, so this flag tells a close made by the
  // page from that cleanup.
  EXPECT_TRUE(c.destruida_ao_fim_do_roteiro) << "fechar deveria ter destruído a janela";
  EXPECT_EQ(c.ponte.chamadas("fechar"), 1);
  EXPECT_TRUE(c.ponte.confirmado);
}

TEST(Fechamento, PaginaSemAFuncaoSobreviveAoPedidoEMinimizarFunciona) {
  Cenario c;
  c.parametros.pasta_ui = pasta_ui_com(PAGINA_SEM_FUNCAO);
  c.rodar([&](Janela& janela) {
    ASSERT_TRUE(esperar_js(janela, "document.readyState === 'complete' && !!window.vevazo"));
    const unsigned long w = esperar_janela();
    pedir_fechamento(w);
    // Nothing observable marks a refused close on this page, so a fixed wait gives a wrong close
    // time to appear.
    std::this_thread::sleep_for(800ms);
    EXPECT_FALSE(janela.destruida());
    EXPECT_TRUE(achar_janela("Quelta Zivozo").has_value());
    // An evaluated answer shows that the page still runs scripts, which an existing window alone
    // would not prove.
    EXPECT_EQ(js(janela, "1 + 1"), "2") << "a página deveria continuar viva";

    js(janela, "window.vevazo.api.minimizar(); true");
    // The window manager sets this state on minimised windows, so the check covers the real effect
    // and not just the call.
    EXPECT_TRUE(esperar([&] { return tem(estado_janela(w), "_NET_WM_STATE_HIDDEN"); }))
        << "minimizar deveria esconder a janela";
    EXPECT_FALSE(janela.destruida());

    // Closing from the page before the script ends is what makes destruida_ao_fim_do_roteiro true
    // below.
    js(janela, "window.vevazo.api.fechar(); true");
    EXPECT_TRUE(esperar([&] { return janela.destruida(); }));
  });
  EXPECT_TRUE(c.destruida_ao_fim_do_roteiro);
  EXPECT_EQ(c.ponte.chamadas("minimizar"), 1);
}

// O tratador do programa, sem janela de verdade: o que ele responde e o que pede à página.
class JanelaAnotada : public Janela {
 public:
  // Scripts in the order they were sent. Recording them is this class's only effect; the other
  // methods do nothing or give a fixed answer.
  std::vector<std::string> scripts;
  void executar() override {}
  void ao_pedir_fechamento(std::function<bool()>) override {}
  void avaliar_script(const std::string& s) override { scripts.push_back(s); }
  // The returned future has no shared state, so code tested with this class must not wait on it.
  std::future<std::string> avaliar(const std::string&) override { return {}; }
  void minimizar() override {}
  void destruir() override {}
  bool destruida() const override { return false; }
  std::optional<std::string> perguntar_onde_salvar(const std::string&) override { return {}; }
  std::optional<std::string> escolher_arquivo(const std::string&,
                                              const std::vector<quelta::janela::FiltroArquivo>&) override {
    return {};
  }
  std::optional<std::string> escolher_pasta(const std::string&) override { return {}; }
};

TEST(Fechamento, TratadorDeixaFecharSoDepoisDeConfirmado) {
  JanelaAnotada janela;
  bool confirmado = false;
  // confirmado is captured by reference, so changing it later changes the answer of the same
  // handler.
  auto tratador = quelta::janela::tratador_fechamento(janela, [&] { return confirmado; });
  // False refuses the close, and each refusal also sends one script to the page.
  EXPECT_FALSE(tratador());
  EXPECT_FALSE(tratador());
  // ASSERT stops the test before the vector is indexed with too few entries.
  ASSERT_EQ(janela.scripts.size(), 2u);
  // The && makes the script harmless on a page that does not define the function, such as
  // PAGINA_SEM_FUNCAO.
  EXPECT_EQ(janela.scripts[0], "window.confirmarFechamentoSistema && window.confirmarFechamentoSistema();");
  confirmado = true;  // `fechar` foi chamado
  EXPECT_TRUE(tratador());
  // Still the two scripts from the refusals: the confirmed call only answered true.
  EXPECT_EQ(janela.scripts.size(), 2u) << "fechamento confirmado não pergunta de novo";
}

}  // namespace
}  // namespace teste_janela
