// Importação do XML de NF-e na janela de verdade: da lista das notas de entrada, o botão abre o
// diálogo de abrir (o caminho digitado como o usuário faria), a prévia mostra o fornecedor novo,
// o item casado com o produto pelo código de barras e o que fica sem cadastro, e os totais; a
// confirmação grava a nota em Rascunho e a abre no formulário das notas.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/pagina/roteiro.hpp"

namespace teste_janela {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const XML =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<nfeProc xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00"><NFe><infNFe versao="4.00" )"
    R"(Id="NFe35261212345678000195550010000043211000000015"><ide><natOp>Compra para comercialização</natOp>)"
    R"(<mod>55</mod><serie>1</serie><nNF>4321</nNF><dhEmi>2026-12-10T14:30:00-03:00</dhEmi></ide>)"
    R"(<emit><CNPJ>11222333000181</CNPJ><xNome>Distribuidora Açaí Ltda</xNome><IE>110042490114</IE></emit>)"
    R"(<det nItem="1"><prod><cProd>A1</cProd><cEAN>7891000028001</cEAN><xProd>Café torrado 500 g</xProd>)"
    R"(<NCM>09012100</NCM><CFOP>5102</CFOP><qCom>10.0000</qCom><vUnCom>12.50</vUnCom><vProd>125.00</vProd></prod>)"
    R"(<imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST><vBC>125.00</vBC><pICMS>18.00</pICMS><vICMS>22.50</vICMS>)"
    R"(</ICMS00></ICMS></imposto></det>)"
    R"(<det nItem="2"><prod><cProd>B2</cProd><cEAN>SEM GTIN</cEAN><xProd>Filtro de papel</xProd><CFOP>5102</CFOP>)"
    R"(<qCom>2</qCom><vUnCom>4.00</vUnCom><vProd>8.00</vProd></prod><imposto><ICMS><ICMSSN102><orig>0</orig>)"
    R"(<CSOSN>102</CSOSN></ICMSSN102></ICMS></imposto></det>)"
    R"(<total><ICMSTot><vProd>133.00</vProd><vDesc>0.00</vDesc><vNF>133.00</vNF></ICMSTot></total></infNFe></NFe>)"
    R"(<protNFe versao="4.00"><infProt><cStat>100</cStat></infProt></protNFe></nfeProc>)";

TEST(ImportacaoXml, XmlImportadoComoNotaDeEntrada) {
  const fs::path pasta = fs::path("/tmp") / ("qzxml" + std::to_string(getpid()));
  fs::create_directories(pasta);
  const fs::path arquivo = pasta / "nfe4321.xml";
  std::ofstream(arquivo, std::ios::binary) << XML;
  abrir_programa([&](Janela& j, VevazoApi& api) {
    entrar(j, "admin", SENHA_ADMIN);
    const json salvo = api.chamar("salvar_produto", json::array({{{"codigo_barras", "7891000028001"},
                                                                  {"descricao", "Torrado Serra 500 g"}, {"preco", "19.9"}}}));
    ASSERT_EQ(salvo["ok"], true) << salvo.dump();

    abrir_tela(j, "documento:notas_entrada", "NF-e de Entrada");
    ASSERT_TRUE(esperar_js(j, "!!document.querySelector('#xml-importar')"));
    clicar(j, "#xml-importar");
    escolher_no_dialogo("Importar XML da NF-e", arquivo.string());
    ASSERT_TRUE(esperar_js(j, "!!document.querySelector('#xml-previa')", 20s));
    EXPECT_EQ(texto(j, "#xml-fornecedor"), "Fornecedor: Distribuidora Açaí Ltda — 11.222.333/0001-81 Novo cadastro");
    EXPECT_EQ(texto(j, "#xml-itens tr[data-sequencia='1'] .xml-produto"), "Torrado Serra 500 g");
    EXPECT_EQ(texto(j, "#xml-itens tr[data-sequencia='2'] .xml-produto"), "Sem cadastro (B2)");
    EXPECT_EQ(texto(j, "#xml-itens tr[data-sequencia='2']"), "Sem cadastro (B2)Filtro de papel5102" "2R$ 4,00R$ 0,00R$ 8,00");
    EXPECT_EQ(texto(j, "#xml-totais"), "Total dos produtos: R$ 133,00Desconto no total (R$): R$ 0,00Total da nota: R$ 133,00");
    EXPECT_EQ(texto(j, "#xml-previa [data-campo=data_emissao]"), "Emissão: 10/12/2026");
    capturar("importacao_xml_previa.png");

    clicar(j, "#xml-confirmar");
    ASSERT_TRUE(esperar_js(j, "!document.querySelector('#xml-previa') && !!document.querySelector('#doc-form')", 20s));
    EXPECT_EQ(texto(j, "#doc-titulo"), "Nota de Entrada 4321");
    ASSERT_TRUE(esperar_js(j, linha_com("4321") + " !== null"));
    capturar("importacao_xml_nota.png");

    // A nota procurada pela chave: os testes desta janela dividem o banco.
    const json lista = api.chamar("listar_documentos", json::array({"notas_entrada", "35261212345678000195550010000043211000000015", true}));
    ASSERT_EQ(lista["registros"].size(), 1u) << lista.dump();
    EXPECT_EQ(lista["registros"][0]["status"], "Rascunho");
    EXPECT_EQ(lista["registros"][0]["valor_total"], 133.0);
    const json nota = api.chamar("obter_documento", json::array({"notas_entrada", lista["registros"][0]["id"]}));
    ASSERT_EQ(nota["registro"]["itens"].size(), 2u) << nota.dump();
    EXPECT_EQ(nota["registro"]["itens"][0]["produto_id"], salvo["produto"]["id"]);
    EXPECT_EQ(nota["registro"]["itens"][1]["produto_id"], nullptr);
    EXPECT_EQ(nota["registro"]["itens"][1]["cst_icms"], "102");

    // A mesma nota de novo: a prévia avisa e não deixa confirmar.
    clicar(j, "#doc-cancelar");
    clicar(j, "#xml-importar");
    escolher_no_dialogo("Importar XML da NF-e", arquivo.string());
    ASSERT_TRUE(esperar_js(j, "!!document.querySelector('#xml-duplicada')", 20s));
    EXPECT_EQ(texto(j, "#xml-duplicada"), "Esta NF-e já foi importada (nota 4321). Não será importada de novo.");
    EXPECT_TRUE(esperar_js(j, "document.querySelector('#xml-confirmar').disabled"));
    clicar(j, "#xml-cancelar");
    // Os testes desta janela dividem o banco: nota, fornecedor e produto saem, para as contas e
    // os documentos dos outros testes não mudarem.
    const json id_nota = lista["registros"][0]["id"];
    EXPECT_EQ(api.chamar("excluir_documento", json::array({"notas_entrada", id_nota}))["ok"], true);
    EXPECT_EQ(api.chamar("excluir_pessoa", json::array({lista["registros"][0]["fornecedor_id"]}))["ok"], true);
    EXPECT_EQ(api.chamar("excluir_produto", json::array({salvo["produto"]["id"]}))["ok"], true);
  });
  fs::remove_all(pasta);
}

}  // namespace
}  // namespace teste_janela
