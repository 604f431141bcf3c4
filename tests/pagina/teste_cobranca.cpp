// Cobrança na janela de verdade: um boleto gerado e emitido a partir de uma parcela a receber,
// o PDF dele salvo pelo diálogo nativo e lido de volta pelo pdftotext; a prorrogação pela tela;
// a linha digitável do boleto emitido conferida na tela de conferência.
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "janela/janela.hpp"
#include "tests/apoio/juizes_pdf.hpp"
#include "tests/apoio/pasta_dados.hpp"
#include "tests/janela/ambiente_x.hpp"
#include "tests/pagina/roteiro.hpp"

namespace teste_janela {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using quelta::api::VevazoApi;
using quelta::janela::Janela;

void aceitar_dialogo_salvar() {
  std::optional<unsigned long> w;
  esperar([&] { return (w = achar_janela("Salvar arquivo")).has_value(); });
  ASSERT_TRUE(w);
  focar(*w);
  std::this_thread::sleep_for(700ms);
  teclar("Return");
}

TEST(Cobranca, BoletoDaParcelaEmitidoPdfSalvoEConferido) {
  fs::create_directories(pasta_pessoal_teste() / "Downloads");
  abrir_programa([](Janela& j, VevazoApi&) {
    entrar(j, "admin", SENHA_ADMIN);
    ASSERT_EQ(chamar_como_admin("salvar_registro", json::array({"contas_cobranca", {
        {"nome", "Itaú loja"}, {"banco", "Itau"}, {"agencia", "0057"}, {"conta", "12345"}, {"carteira", "109"},
        {"cedente_nome", "Mercearia Boa Vista Ltda"}, {"cedente_cpf_cnpj", "11222333000181"},
        {"multa_percentual", "2"}, {"juros_mora_mensal", "1"}}}))["ok"], true);
    const json pessoa = chamar_como_admin("salvar_pessoa", json::array({{
        {"nome_razao_social", "Joana Pagadora"}, {"cpf_cnpj", "52998224725"}, {"e_cliente", true},
        {"enderecos", json::array({{{"logradouro", "Rua das Flores"}, {"numero", "12"}, {"cidade", "Campinas"}, {"uf", "SP"}}})}}}));
    ASSERT_EQ(pessoa["ok"], true) << pessoa.dump();
    const json titulo = chamar_como_admin("criar_titulo_parcelado", json::array({{
        {"tipo", "Receber"}, {"descricao", "Compra de março"}, {"documento", "PED-77"}, {"valor_total", "321,50"},
        {"quantidade_parcelas", 1}, {"primeiro_vencimento", "2027-03-10"}, {"pessoa_id", pessoa["pessoa"]["id"]}}}));
    ASSERT_EQ(titulo["ok"], true) << titulo.dump();

    abrir_tela(j, "cobranca:emissao", "Emissão de boletos");
    clicar(j, "#emissao-gerar");
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#gerar-tabela input[data-parcela]').length === 1"));
    EXPECT_NE(texto(j, "#gerar-tabela tbody").find("PED-77/1"), std::string::npos);
    clicar(j, "#gerar-tabela input[data-parcela]");
    clicar(j, "#gerar-confirmar");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#lote-resumo')||{}).textContent === '1 feito(s), 0 falha(s).'"));
    const std::string linha = texto(j, "#lote-feitos tbody tr td:nth-child(2)");
    ASSERT_EQ(linha.size(), 54u) << linha;
    EXPECT_EQ(linha.substr(0, 5), "34191");
    capturar("cobranca_lote.png");
    clicar(j, "#painel-lote .painel-sair");

    // O emitido aparece com o nosso número; o PDF vai para a pasta escolhida no diálogo.
    ASSERT_TRUE(esperar_js(j, "document.querySelectorAll('#tabela-emitidos button[data-pdf]').length === 1"));
    EXPECT_NE(texto(j, "#tabela-emitidos tbody").find("00000001"), std::string::npos);
    capturar("cobranca_emissao.png");
    js(j, "document.querySelector('#aviso') && (document.querySelector('#aviso').textContent = '');true");
    clicar(j, "#tabela-emitidos button[data-pdf]");
    aceitar_dialogo_salvar();
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#aviso')||{}).textContent.startsWith('Arquivo salvo em ')"));
    const fs::path pdf(texto(j, "#aviso").substr(std::string("Arquivo salvo em ").size()));
    EXPECT_EQ(pdf.filename(), "boleto-00000001.pdf");
    const std::string lido = apoio::pdftotext(apoio::ler_arquivo(pdf));
    for (const std::string& esperado : {linha, std::string("Joana Pagadora"), std::string("Mercearia Boa Vista Ltda"),
                                        std::string("321,50"), std::string("10/03/2027"),
                                        std::string("Após o vencimento, multa de 2%."),
                                        std::string("Rua das Flores, 12 — Campinas/SP")})
      EXPECT_NE(lido.find(esperado), std::string::npos) << esperado << "\n" << lido;

    // Prorrogação pela tela: a linha nova sai com o aviso da segunda via.
    clicar(j, "#tabela-emitidos button[data-vencimento]");
    digitar(j, "#vencimento-novo", "20/04/2027");
    clicar(j, "#vencimento-confirmar");
    ASSERT_TRUE(esperar_js(j, "(document.querySelector('#vencimento-resultado')||{}).textContent.indexOf('De 10/03/2027 para 20/04/2027.') === 0"));
    EXPECT_NE(texto(j, "#vencimento-resultado").find("segunda via"), std::string::npos);
    const std::string nova = texto(j, "#vencimento-resultado .linha-digitavel");
    EXPECT_NE(nova, linha);
    capturar("cobranca_vencimento.png");
    clicar(j, "#painel-vencimento .painel-sair");

    // A conferência lê a linha nova: Itaú, a data nova e a agência e conta da conta emissora.
    abrir_tela(j, "cobranca:conferir", "Conferir boleto");
    digitar(j, "#conferencia-numero", nova);
    clicar(j, "#conferencia-conferir");
    ASSERT_TRUE(esperar_js(j, "!!document.querySelector('#conferencia-resumo')"));
    EXPECT_EQ(texto(j, "#conferencia-resumo"), "341 Itaú Unibanco · vencimento 20/04/2027 · R$ 321,50");
    EXPECT_EQ(texto(j, "#conferencia-dv"), "DV geral confere.");
    const std::string leitura = texto(j, "#conferencia-resultado");
    EXPECT_NE(leitura.find("0057"), std::string::npos);
    EXPECT_NE(leitura.find("12345"), std::string::npos);
    capturar("cobranca_conferencia.png");
  });
}

}  // namespace
}  // namespace teste_janela
