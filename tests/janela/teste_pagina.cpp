// A página de verdade (ui/) dirigida por scripts, como o usuário faria: entrada, empresa,
// troca de senha obrigatória, cabeçalho, saída e a confirmação de fechamento.
#include <gtest/gtest.h>

#include <thread>

#include "janela/janela.hpp"
#include "tests/janela/ambiente_x.hpp"
#include "tests/janela/cenario.hpp"

namespace teste_janela {
namespace {

using quelta::janela::Janela;
using namespace std::chrono_literals;

const std::filesystem::path ARTEFATOS = std::filesystem::path(QUELTA_BUILD) / "artefatos";

// Texto de um elemento como JSON ("null" se não existe).
std::string texto(Janela& j, const std::string& seletor) {
  return js(j, "(function(){var e=document.querySelector('" + seletor + "');return e?e.textContent.trim():null;})()");
}

bool visivel(Janela& j, const std::string& seletor) {
  return js(j, "(function(){var e=document.querySelector('" + seletor +
                   "');return !!e && e.offsetParent !== null;})()") == "true";
}

// Preenche os campos e envia o formulário de entrada.
void entrar(Janela& j, const std::string& login, const std::string& senha) {
  js(j, "document.querySelector('#login-usuario').value=" + json(login).dump() +
            ";document.querySelector('#login-senha').value=" + json(senha).dump() +
            ";document.querySelector('#form-login').requestSubmit();true");
}

// Captura a tela depois de a página ter tempo de pintar (sob Xvfb a pintura é por software).
void capturar(const std::string& nome) {
  std::this_thread::sleep_for(1200ms);
  capturar_tela(ARTEFATOS / nome);
  // Com a página pintada a captura tem texto, campos e a faixa colorida; lisa é janela em branco.
  EXPECT_GT(desvio_padrao(ARTEFATOS / nome), 0.1) << nome << " saiu sem a página pintada";
}

bool esperar_login(Janela& j) { return esperar_js(j, "document.querySelector('#tela-login').hidden === false"); }

TEST(Pagina, EntradaMostraOperadorEmpresaVersaoNaCorDaEmpresaEFechaConfirmado) {
  Cenario c;
  c.parametros.pasta_ui = pasta_ui_real();
  c.ponte.cor_primaria = "#7A1F5C";
  c.rodar([&](Janela& j) {
    ASSERT_TRUE(esperar_login(j));
    EXPECT_FALSE(visivel(j, "#campo-empresa")) << "uma empresa só: sem escolha de empresa";
    EXPECT_EQ(texto(j, "#tela-login [data-versao]"), "\"0.1.0\"");
    capturar("login.png");

    entrar(j, "maria", "segredo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#cabecalho-operador').textContent === 'Maria Oliveira'"));
    EXPECT_TRUE(visivel(j, "#cabecalho"));
    EXPECT_FALSE(visivel(j, "#tela-login"));
    EXPECT_EQ(texto(j, "#cabecalho-empresa"), "\"Padaria Boa Massa Ltda\"");
    EXPECT_EQ(texto(j, "#cabecalho-cnpj"), "\"CNPJ 12.345.678/0001-95\"");
    EXPECT_EQ(texto(j, "#cabecalho-versao"), "\"v0.1.0\"");
    EXPECT_EQ(js(j, "getComputedStyle(document.querySelector('#cabecalho')).backgroundColor"),
              "\"rgb(122, 31, 92)\"");
    EXPECT_EQ(c.ponte.argumentos("entrar"), json::parse(R"(["maria","segredo"])"));
    capturar("apos_login.png");

    // Botão fechar: a página pergunta; cancelar deixa tudo como estava.
    const auto w = achar_janela("Quelta Zivozo");
    ASSERT_TRUE(w);
    pedir_fechamento(*w);
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    EXPECT_EQ(texto(j, "#modal-mensagem"), "\"Deseja sair do sistema?\"");
    capturar("confirmar_fechamento.png");
    pedir_fechamento(*w);  // segundo pedido com a pergunta aberta: continua uma pergunta só
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(js(j, "document.querySelectorAll('.modal-fundo:not([hidden])').length"), "1");
    js(j, "document.querySelector('#modal-cancelar').click();true");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === true"));
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(j.destruida());
    EXPECT_EQ(c.ponte.chamadas("fechar"), 0);

    // De novo, agora confirmando: a página chama fechar e a janela some.
    pedir_fechamento(*w);
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#modal').hidden === false"));
    js(j, "document.querySelector('#modal-confirmar').click();true");
    EXPECT_TRUE(esperar([&] { return j.destruida(); }));
  });
  EXPECT_TRUE(c.destruida_ao_fim_do_roteiro);
  EXPECT_EQ(c.ponte.chamadas("fechar"), 1);
}

TEST(Pagina, SenhaErradaMostraAMensagemDaPonteEFicaNaEntrada) {
  Cenario c;
  c.parametros.pasta_ui = pasta_ui_real();
  c.rodar([&](Janela& j) {
    ASSERT_TRUE(esperar_login(j));
    // Campos vazios nem chegam à ponte.
    entrar(j, "  ", "x");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#login-erro').textContent === 'Informe o usuário.'"));
    EXPECT_EQ(c.ponte.chamadas("entrar"), 0);

    entrar(j, "maria", "errada");
    ASSERT_TRUE(esperar_js(
        j, "document.querySelector('#login-erro').textContent === 'Usuário ou senha inválidos.'"));
    EXPECT_TRUE(visivel(j, "#login-erro"));
    EXPECT_FALSE(visivel(j, "#cabecalho"));
    EXPECT_EQ(c.ponte.chamadas("entrar"), 1);

    // Uma falha da chamada (a promessa rejeitada) também vira mensagem, sem travar a tela.
    c.ponte.extras["entrar"] = [](const json&) -> std::string { throw std::runtime_error("banco travado"); };
    entrar(j, "maria", "segredo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#login-erro').textContent.includes('banco travado')"));
    EXPECT_EQ(js(j, "document.querySelector('#login-entrar').disabled"), "false");
  });
}

TEST(Pagina, ComVariasEmpresasEscolheAEmpresaNoLoginETrocaNoCabecalho) {
  Cenario c;
  c.parametros.pasta_ui = pasta_ui_real();
  c.ponte.empresas.push_back({{"id", 2}, {"cnpj", "98765432000110"}, {"razao_social", "Mercado Sol Nascente"}});
  c.rodar([&](Janela& j) {
    ASSERT_TRUE(esperar_login(j));
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#campo-empresa').hidden === false"));
    EXPECT_EQ(js(j, "Array.from(document.querySelectorAll('#login-empresa option')).map(o => o.textContent)"),
              R"(["Padaria Boa Massa Ltda","Mercado Sol Nascente"])");
    js(j, "document.querySelector('#login-empresa').value='2';true");
    entrar(j, "maria", "segredo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#cabecalho-empresa').textContent === 'Mercado Sol Nascente'"));
    EXPECT_EQ(c.ponte.argumentos("entrar"), json::parse(R"(["maria","segredo",2])"));

    ASSERT_TRUE(esperar_js(j, "document.querySelector('#cabecalho-trocar-empresa').hidden === false"));
    js(j, "var s=document.querySelector('#cabecalho-trocar-empresa');s.value='1';"
          "s.dispatchEvent(new Event('change'));true");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#cabecalho-empresa').textContent === 'Padaria Boa Massa Ltda'"));
    EXPECT_EQ(c.ponte.argumentos("trocar_empresa"), json::parse("[1]"));
    EXPECT_EQ(texto(j, "#cabecalho-operador"), "\"Maria Oliveira\"");

    // A sessão acabou por fora (a ponte esqueceu o operador): a próxima chamada da página recebe
    // requer_login e a página volta à entrada, avisando.
    js(j, "window.vevazo.api.sair(); true");
    ASSERT_TRUE(esperar([&] { return c.ponte.chamadas("sair") == 1; }));
    js(j, "var s=document.querySelector('#cabecalho-trocar-empresa');s.value='2';"
          "s.dispatchEvent(new Event('change'));true");
    ASSERT_TRUE(esperar_login(j));
    EXPECT_FALSE(visivel(j, "#cabecalho"));
    EXPECT_EQ(texto(j, "#aviso"), "\"Sua sessão terminou. Entre novamente.\"");
  });
}

TEST(Pagina, PrimeiroAcessoExigeTrocaDeSenhaAntesDoSistemaESairVoltaAEntrada) {
  Cenario c;
  c.parametros.pasta_ui = pasta_ui_real();
  c.ponte.primeiro_acesso = true;
  c.rodar([&](Janela& j) {
    ASSERT_TRUE(esperar_login(j));
    entrar(j, "maria", "segredo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#tela-troca-senha').hidden === false"));
    EXPECT_FALSE(visivel(j, "#cabecalho"));
    capturar("troca_senha.png");

    auto trocar = [&](const std::string& atual, const std::string& nova, const std::string& conf) {
      js(j, "document.querySelector('#troca-atual').value=" + json(atual).dump() +
                ";document.querySelector('#troca-nova').value=" + json(nova).dump() +
                ";document.querySelector('#troca-confirmacao').value=" + json(conf).dump() +
                ";document.querySelector('#form-troca-senha').requestSubmit();true");
    };
    trocar("segredo", "nova-senha", "outra");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#troca-erro').textContent === "
                              "'A confirmação não confere com a nova senha.'"));
    EXPECT_EQ(c.ponte.chamadas("trocar_senha"), 0);

    trocar("errada", "nova-senha", "nova-senha");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#troca-erro').textContent === 'Senha atual incorreta.'"));

    trocar("segredo", "nova-senha", "nova-senha");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#cabecalho-operador').textContent === 'Maria Oliveira'"));
    EXPECT_EQ(c.ponte.argumentos("trocar_senha"), json::parse(R"(["segredo","nova-senha"])"));

    js(j, "document.querySelector('#botao-sair').click();true");
    ASSERT_TRUE(esperar_login(j));
    EXPECT_EQ(c.ponte.chamadas("sair"), 1);
    EXPECT_FALSE(visivel(j, "#cabecalho"));
    EXPECT_EQ(js(j, "document.querySelector('#login-senha').value"), "\"\"");

    // A senha nova vale no próximo login, que já não pede troca.
    entrar(j, "maria", "nova-senha");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#tela-sistema').hidden === false"));
  });
}

}  // namespace
}  // namespace teste_janela
