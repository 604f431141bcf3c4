// Contas de cobrança na janela de verdade: os dados bancários aparecem e somem na hora em que o
// banco muda, e o que ficou escondido é gravado e lido de volta como estava. E o mecanismo
// genérico do formulário: a aba que fica sem campo à vista some, e o escondido vai ao gravar.
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "janela/janela.hpp"
#include "tests/janela/ambiente_x.hpp"
#include "tests/pagina/roteiro.hpp"

namespace teste_janela {
namespace {

using nlohmann::json;
using quelta::api::VevazoApi;
using quelta::janela::Janela;

// Escolhe na lista como o usuário: o valor e o evento change.
void escolher(Janela& j, const std::string& seletor, const std::string& valor) {
  js(j, "var s = document.querySelector(" + q(seletor) + "); s.value = " + q(valor) +
            "; s.dispatchEvent(new Event('change', {bubbles: true})); true");
}

void abrir_aba(Janela& j, const std::string& nome) {
  js(j, "Array.from(document.querySelectorAll('#form-registro .aba')).find(function(a){return a.textContent === " +
            q(nome) + ";}).click(); true");
}

// Convênio, código do cedente e variação, na ordem: "1" à vista, "0" escondido.
std::string a_vista(Janela& j) {
  const json r = json::parse(js(j, "['convenio', 'codigo_cedente', 'variacao_carteira'].map(function(n){"
                                   "return document.querySelector('#form-registro [data-campo=' + n + ']').hidden ? '0' : '1';}).join('')"));
  return r.get<std::string>();
}

// O que cada banco mostra, conferido logo depois da troca (sem esperar: é na hora).
void trocar_banco_e_conferir(Janela& j, const std::string& banco) {
  static const std::map<std::string, std::string> MOSTRA = {{"BancoDoBrasil", "101"}, {"Caixa", "010"}, {"Itau", "110"}};
  escolher(j, "#form-registro select[name=banco]", banco);
  EXPECT_EQ(a_vista(j), MOSTRA.at(banco)) << banco;
}

json conta_gravada(VevazoApi& api, const std::string& nome) {
  for (const json& c : registros(api, "contas_cobranca"))
    if (c["nome"] == nome) return c;
  return nullptr;
}

TEST(ContasCobranca, DadosDoBancoAparecemESomemEOEscondidoFicaGravado) {
  abrir_programa([](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "cadastro:contas_cobranca", "Contas de Cobrança (cedente)");
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=nome]')"));
    EXPECT_EQ(a_vista(j), "110");  // Itaú, o banco padrão
    digitar(j, "#form-registro input[name=nome]", "Conta dos dois bancos");
    abrir_aba(j, "Dados bancários");
    digitar(j, "#form-registro input[name=agencia]", "1234");
    digitar(j, "#form-registro input[name=conta]", "99887");
    digitar(j, "#form-registro input[name=carteira]", "17");
    trocar_banco_e_conferir(j, "BancoDoBrasil");
    digitar(j, "#form-registro input[name=convenio]", "1234567");
    digitar(j, "#form-registro input[name=variacao_carteira]", "019");
    capturar("contas_cobranca_bb.png");
    trocar_banco_e_conferir(j, "Caixa");
    digitar(j, "#form-registro input[name=codigo_cedente]", "123456");
    capturar("contas_cobranca_caixa.png");
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));

    // Gravada como Caixa, com o convênio e a variação do BB que a tela escondeu.
    json c = conta_gravada(api, "Conta dos dois bancos");
    ASSERT_TRUE(c.is_object());
    EXPECT_EQ(c["banco"], "Caixa");
    EXPECT_EQ(c["convenio"], "1234567");
    EXPECT_EQ(c["variacao_carteira"], "019");
    EXPECT_EQ(c["codigo_cedente"], "123456");

    // Reaberta: escondidos com o valor gravado, que reaparece com o banco que o lê.
    clicar_na_linha(j, "Conta dos dois bancos", ".acao-editar");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=nome]')"));
    EXPECT_EQ(a_vista(j), "010");
    EXPECT_EQ(valor(j, "#form-registro input[name=convenio]"), "1234567");
    abrir_aba(j, "Dados bancários");
    trocar_banco_e_conferir(j, "Itau");
    trocar_banco_e_conferir(j, "BancoDoBrasil");
    EXPECT_EQ(valor(j, "#form-registro input[name=variacao_carteira]"), "019");
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#form-registro')"));
    c = conta_gravada(api, "Conta dos dois bancos");
    EXPECT_EQ(c["banco"], "BancoDoBrasil");
    EXPECT_EQ(c["codigo_cedente"], "123456");
    EXPECT_EQ(c["convenio"], "1234567");
    // Os testes da janela dividem o banco; a conta sai para não entrar nas listas dos outros.
    EXPECT_EQ(api.chamar("excluir_registro", json::array({"contas_cobranca", c["id"]}))["ok"], true);
  });
}

TEST(ContasCobranca, AbaSemCampoAVistaSomeEOEscondidoVaiAoGravar) {
  abrir_programa([](Janela& j, VevazoApi&) {
    entrar(j, "admin", SENHA_ADMIN);
    // Um formulário de quatro seções (abas) com um campo que some quando o tipo é B.
    js(j, R"(import('./js/formulario.js').then(function(m){ window.dadosGravados = null; m.abrirFormulario({
        titulo: 'Condições', valores: {tipo: 'A', x: 'guardado'},
        campos: [{nome: 'tipo', rotulo: 'Tipo', tipo: 'select', opcoes: [{valor: 'A', rotulo: 'A'}, {valor: 'B', rotulo: 'B'}]},
                 {nome: 'x', rotulo: 'X', secao: 'Extra', oculto_quando: {campo: 'tipo', valores: ['B']}},
                 {nome: 'c', rotulo: 'C', secao: 'Terceira'}, {nome: 'd', rotulo: 'D', secao: 'Quarta'}],
        salvar: function(d){ window.dadosGravados = d; return {ok: true}; }}); }); true)");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=x]')"));
    const std::string aba_extra = "document.querySelector('#form-registro section[data-secao=Extra]')";
    abrir_aba(j, "Extra");
    EXPECT_EQ(js(j, aba_extra + ".hidden"), "false");
    escolher(j, "#form-registro select[name=tipo]", "B");
    // A aba aberta sumiu: volta a primeira.
    EXPECT_EQ(js(j, "Array.from(document.querySelectorAll('#form-registro .aba')).map(function(a){"
                    "return a.textContent + (a.hidden ? '-' : '') + (a.classList.contains('ativa') ? '*' : '');}).join(' ')"),
              R"("Geral* Extra- Terceira Quarta")");
    EXPECT_EQ(js(j, aba_extra + ".hidden"), "true");
    escolher(j, "#form-registro select[name=tipo]", "A");
    EXPECT_EQ(js(j, "document.querySelectorAll('#form-registro .aba[hidden]').length"), "0");
    escolher(j, "#form-registro select[name=tipo]", "B");
    clicar(j, "#form-salvar");
    ASSERT_TRUE(esperar_js(j, "window.dadosGravados !== null"));
    EXPECT_EQ(js(j, "window.dadosGravados.x + '/' + window.dadosGravados.tipo"), R"("guardado/B")");
  });
}

}  // namespace
}  // namespace teste_janela
