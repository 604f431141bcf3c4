// Ajuda, mensagens do Portal e consulta de CNPJ na janela de verdade: índice, busca, tópico com
// links, textos legais e "Sobre"; a contagem das mensagens no cabeçalho e o painel que as marca
// lidas, com o texto de fora mostrado como texto; o botão que preenche a empresa pelo CNPJ. O
// Portal e a Receita são o servidor local de respostas prontas.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "core/database/database.hpp"
#include "janela/janela.hpp"
#include "tests/apoio/servidor_respostas.hpp"
#include "tests/pagina/roteiro.hpp"

namespace teste_janela {
namespace {

using quelta::api::VevazoApi;
using quelta::janela::Janela;
using nlohmann::json;

TEST(Ajuda, IndiceBuscaTopicoTextosLegaisESobre) {
  abrir_programa([](Janela& j, VevazoApi&) {
    entrar(j, "admin", SENHA_ADMIN);
    abrir_tela(j, "ajuda", "Ajuda");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#ajuda-titulo')||{}).textContent === 'Base de conhecimento'"));
    EXPECT_EQ(js(j, "document.querySelectorAll('.ajuda-categoria').length"), "7");
    EXPECT_EQ(js(j, "document.querySelectorAll('.ajuda-topico').length"), "45");
    capturar("ajuda_indice.png");

    // A busca sem acento acha "orçamento"; o índice encolhe para os achados.
    digitar(j, "#ajuda-busca", "orcamento");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('.ajuda-topico').length < 45"));
    EXPECT_TRUE(existe(j, ".ajuda-topico[data-chave=dav]"));

    clicar(j, ".ajuda-topico[data-chave=dav]");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#ajuda-titulo').textContent === 'Pedidos, orçamentos e ordens de serviço'"));
    // Um link no meio do texto leva ao outro tópico.
    clicar(j, "#ajuda-leitura .ajuda-paragrafo .ajuda-link[data-chave=nfe-saida]");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#ajuda-titulo').textContent === 'NF-e e NFC-e de saída'"));
    EXPECT_TRUE(existe(j, ".ajuda-relacionados .ajuda-link[data-chave=configuracoes]"));
    capturar("ajuda_topico.png");

    clicar(j, "#ajuda-privacidade");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#ajuda-titulo').textContent === 'Política de Privacidade'"));
    EXPECT_TRUE(esperar_js(j, "document.querySelector('.ajuda-texto-legal').textContent.indexOf('13.709/2018') > 0"));
    clicar(j, "#ajuda-termos");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#ajuda-titulo').textContent === 'Termos de Uso'"));
    clicar(j, "#ajuda-sobre");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#ajuda-titulo').textContent === 'Quelta Zivozo'"));
    EXPECT_NE(texto(j, ".ajuda-sobre").find("0.1.0"), std::string::npos);
    capturar("ajuda_sobre.png");
  });
}

TEST(Ajuda, MensagensNoCabecalhoEConsultaDeCnpjNaEmpresa) {
  apoio::ServidorRespostas srv;
  setenv("QUELTA_PORTAL_URL", srv.url().c_str(), 1);
  setenv("QUELTA_CNPJ_URL", srv.url().c_str(), 1);
  srv.responder_mensagens(200, R"({"mensagens": [
    {"id": 1, "titulo": "<img src=x id=injetado>Manutenção", "corpo": "<b>Domingo</b> das 2h às 4h.",
     "tipo": "Aviso", "criado_em": "2026-08-10T12:00:00Z"},
    {"id": 1, "titulo": "repetido", "corpo": "x", "criado_em": "2026-08-10T12:00:00Z"},
    {"id": 2, "titulo": "Nova versão", "corpo": "Veja as novidades.", "criado_em": "2026-08-09T12:00:00Z"}]})");
  // A pasta de dados é a mesma para todos os testes da página: o CNPJ, a chave e os avisos
  // voltam ao que eram no fim, para que os outros testes vejam a empresa como a deixaram.
  quelta::Valor cnpj_antes;
  abrir_programa([&](Janela& j, VevazoApi&) {
    {
      quelta::database::Sessao s = quelta::database::nova_sessao();
      auto e = s.consulta("empresas").limite(1).primeiro();
      quelta::database::Registro r = e ? *e : s.novo("empresas");
      if (!e) r.definir("razao_social", "Loja");
      cnpj_antes = r.valor("cnpj");
      r.definir("cnpj", quelta::Valor(std::string("11222333000181")));
      auto c = s.consulta("configuracoes_sincronizacao").limite(1).primeiro();
      quelta::database::Registro k = c ? *c : s.novo("configuracoes_sincronizacao");
      k.definir("chave_mensagens", quelta::Valor(std::string("chave-teste")));
      s.commit();
    }
    entrar(j, "admin", SENHA_ADMIN);
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#cabecalho-mensagens-contagem')||{}).textContent === '2'"));
    clicar(j, "#cabecalho-mensagens");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#painel-mensagens .mensagem').length === 2"));
    // O título de fora aparece como texto: nenhuma imagem foi criada a partir dele.
    EXPECT_EQ(texto(j, "#painel-mensagens .mensagem-titulo"), "<img src=x id=injetado>Manutenção");
    EXPECT_FALSE(existe(j, "#injetado"));
    EXPECT_FALSE(existe(j, "#painel-mensagens b"));
    capturar("mensagens.png");
    clicar(j, "#painel-mensagens .mensagem .botao");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#cabecalho-mensagens-contagem').textContent === '1'"));
    clicar(j, "#cabecalho-mensagens");  // fecha o painel

    abrir_tela(j, "configuracao:empresa", "Configurações");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('[data-campo=cnpj] .botao-consultar-cnpj')"));
    clicar(j, "[data-campo=cnpj] .botao-consultar-cnpj");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.config-form input[name=razao_social]').value === 'PADARIA BOA MASSA LTDA'"));
    EXPECT_EQ(valor(j, ".config-form input[name=logradouro]"), "RUA DAS FLORES");
    EXPECT_EQ(valor(j, ".config-form input[name=cidade]"), "SAO PAULO");
    capturar("consulta_cnpj.png");
    // Nada gravado: a empresa só muda quando o operador salva.
    EXPECT_EQ(chamar_como_admin("ler_configuracao", json::array({"empresa"}))["dados"]["cidade"], nullptr);

    // Na pessoa, o botão ao lado do CPF/CNPJ preenche os nomes.
    abrir_tela(j, "pessoas:cliente", "Gerenciar Clientes");
    clicar(j, "#lista-novo");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro [data-campo=cpf_cnpj] .botao-consultar-cnpj')"));
    digitar(j, "#form-registro input[name=cpf_cnpj]", "11.222.333/0001-81");
    clicar(j, "#form-registro [data-campo=cpf_cnpj] .botao-consultar-cnpj");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('#form-registro input[name=nome_razao_social]').value === 'PADARIA BOA MASSA LTDA'"));
    // Um CNPJ que a Receita não conhece: a frase aparece ao lado do campo.
    digitar(j, "#form-registro input[name=cpf_cnpj]", "00000000000404");
    clicar(j, "#form-registro [data-campo=cpf_cnpj] .botao-consultar-cnpj");
    ASSERT_TRUE(esperar_js(j, "document.querySelector('.consulta-cnpj-erro').textContent === 'CNPJ não encontrado na Receita Federal.'"));
    capturar("consulta_cnpj_pessoa.png");
  });
  {
    quelta::database::Sessao s = quelta::database::nova_sessao();
    auto e = s.consulta("empresas").limite(1).primeiro();
    e->definir("cnpj", cnpj_antes);
    auto c = s.consulta("configuracoes_sincronizacao").limite(1).primeiro();
    c->definir("chave_mensagens", quelta::Valor());
    s.executar("DELETE FROM mensagens_recebidas");
    s.commit();
  }
  unsetenv("QUELTA_PORTAL_URL");
  unsetenv("QUELTA_CNPJ_URL");
}

}  // namespace
}  // namespace teste_janela
