// Releitura independente: cada remessa que escrevemos (cinco bancos no 240, Itaú e Bradesco no
// 400; acentos, nomes longos, com e sem multa, desconto, protesto e uma instrução) é lida campo
// a campo pelos layouts YAML do pacote npm @banco-br/cnab_yaml, e cada campo tem o que queríamos.
//
// Desvios deliberados desses layouts (o teste lê o campo como está descrito aqui):
//
// | Banco/layout     | Registro, campo            | O que fazemos e por quê                                  |
// |------------------|----------------------------|----------------------------------------------------------|
// | 240 geral (341,  | P: uso_exclusivo_banco_01 + | Nosso número alinhado à esquerda em 38-57, X(20): o campo |
// |  237)            |    nosso_numero (38-57)     | "identificação do título" da FEBRABAN; o YAML geral corta |
// |                  |                            | em 9 + 11 seguindo um banco só. 001 e 756 têm 38-57 X(20).|
// | 240 geral, 104   | P: numero_documento +       | Número do documento em 63-77 (15, FEBRABAN); o YAML geral |
// |                  |    uso_exclusivo_banco_02   | divide em 11 + 4.                                        |
// | 240 geral (341,  | header: codigo_convenio +   | Convênio (ou código do beneficiário) X(20) em 33-52, à    |
// |  237)            |    uso_exclusivo_banco_01   | esquerda, como o YAML do 756; o geral diz 9(16) + X(4).  |
// | 240 341          | todos                      | O YAML do 341 no 240 é de pagamentos (SISPAG), não de     |
// |                  |                            | cobrança; o Itaú é julgado pelo geral.                    |
// | 240 104          | T do retorno: 40-41         | O YAML nomeia só os 15 dígitos (42-56); a modalidade vem  |
// |                  |                            | antes, em 40-41, e o leitor lê os 17 (40-56), que é o     |
// |                  |                            | nosso número da Caixa inteiro.                            |
// | 400 341          | todos                      | O YAML do 341 no 400 sobrepõe campos (2-4 e 2-17) e não é |
// |                  |                            | o de cobrança; o geral do 400 é o do Itaú e julga.        |
// | 400 237          | detalhe: codigo_banco       | 140-147 em zeros (banco e agência encarregados: o banco   |
// |                  |    (140-142)                | escolhe); o YAML só nomeia 140-142 como código do banco.  |
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/core/services/cobranca/cnab_apoio.hpp"

namespace quelta::cobranca {
namespace {

using nlohmann::json;
using teste::MOMENTO;

struct Esperado {
  size_t linha;
  std::vector<std::string> campos;  // mais de um: lidos juntos (desvio da tabela acima)
  std::string valor;
};

std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

std::vector<TituloRemessa> titulos(std::string_view banco, std::string_view layout) {
  const bool caixa = banco == "104";
  TituloRemessa cheio = teste::titulo(caixa ? "14000000000000123" : "12345678", "NF-1001");
  cheio.sacado_nome = "Maria Antônia de Lourdes Conceição Albuquerque Sá";  // 49 caracteres
  TituloRemessa simples = teste::titulo(caixa ? "14000000000000124" : "12345679", "NF-1002");
  simples.juros_mensal.reset();
  simples.multa_percentual.reset();
  simples.desconto.reset();
  simples.dias_protesto = 0;
  TituloRemessa instrucao = simples;
  instrucao.nosso_numero = caixa ? "14000000000000125" : "12345680";
  instrucao.numero_documento = "NF-1003";
  instrucao.movimento = "SustarProtesto";
  if (layout == "400" && banco == "237") {
    cheio.nosso_numero = "00012345678";
    simples.nosso_numero = "00012345679";
    instrucao.nosso_numero = "00012345680";
  }
  return {cheio, simples, instrucao};
}

json ler(const std::string& bytes, std::string_view layout, std::string_view banco_yaml) {
  apoio::PastaTemporaria tmp("quelta_cnab_");
  const auto arq = tmp.caminho() / "remessa.rem";
  teste::gravar(arq, bytes);
  return json::parse(teste::juiz("ler " + std::string(layout) + " " + std::string(banco_yaml) +
                                 " '" + arq.string() + "'"));
}

void conferir_campos(const json& lido, const std::vector<Esperado>& esperados,
                     const std::string& rotulo) {
  for (const Esperado& e : esperados) {
    ASSERT_LT(e.linha, lido.size()) << rotulo;
    std::string v;
    for (const std::string& c : e.campos) {
      ASSERT_TRUE(lido[e.linha]["campos"].contains(c))
          << rotulo << ": o layout " << lido[e.linha]["tipo"] << " não tem " << c;
      v += lido[e.linha]["campos"][c].get<std::string>();
    }
    EXPECT_EQ(v, e.valor) << rotulo << " linha " << e.linha << " " << lido[e.linha]["tipo"]
                          << " " << e.campos[0];
  }
}

TEST(JuizCnabYaml, Remessa240DosCincoBancos) {
  for (const std::string banco : {"341", "001", "237", "104", "756"}) {
    const CedenteRemessa c = teste::cedente(banco);
    const auto ts = titulos(banco, "240");
    const json lido = ler(gerar("Cnab240", c, ts, MOMENTO), "240",
                          banco == "341" || banco == "237" ? "000" : banco);
    ASSERT_EQ(lido.size(), 11u) << banco;
    for (const auto& l : lido) EXPECT_EQ(l["tamanho"], 240) << banco;
    const bool caixa = banco == "104", bb = banco == "001";
    std::vector<Esperado> e = {
        {0, {"codigo_banco"}, banco},
        {0, {"tipo_registro"}, "0"},
        {0, {"codigo_inscricao"}, "2"},
        {0, {"numero_inscricao"}, "12345678000195"},
        {0, {"agencia"}, "01234"},
        {0, {"agencia_dv"}, "5"},
        {0, {"nome_empresa"}, pad("PADARIA PAO QUENTE LTDA", 30)},
        {0, {"codigo_remessa_retorno"}, "1"},
        {0, {"data_geracao"}, "15032026"},
        {0, {"hora_geracao"}, "090807"},
        {0, {"numero_sequencial_arquivo"}, "000007"},
        {1, {"tipo_operacao"}, "R"},
        {1, {"numero_inscricao"}, "012345678000195"},
        {1, {"agencia"}, "01234"},
        {1, {"nome_empresa"}, pad("PADARIA PAO QUENTE LTDA", 30)},
        {1, {"mensagem_1"}, pad("NAO RECEBER APOS 30 DIAS", 40)},
        {1, {"mensagem_2"}, pad("JUROS DE 1% AO MES", 40)},
        {1, {"numero_sequencial_arquivo"}, "00000007"},
        {1, {"data_geracao"}, "15032026"},
        {9, {"qtde_registro_lote"}, "000009"},
        {9, {"qtde_titulo_cobranca_simples"}, "000003"},
        {9, {"valor_total_titulo_simples"}, "00000000000300000"},
        {10, {"qtde_lotes"}, "000001"},
        {10, {"qtde_registros"}, "000011"},
    };
    if (caixa) {
      e.push_back({0, {"codigo_cedente"}, "654321"});
      e.push_back({0, {"codigo_convenio"}, std::string(17, '0')});
      e.push_back({1, {"codigo_convenio"}, "654321"});
      e.push_back({1, {"codigo_cedente"}, "654321"});
    } else if (bb) {
      e.push_back({0, {"codigo_convenio"}, "001234567"});
      e.push_back({0, {"cobranca_cedente"}, "0014"});
      e.push_back({0, {"carteira"}, "17"});
      e.push_back({0, {"variacao_carteira"}, "019"});
      e.push_back({1, {"codigo_convenio"}, "001234567"});
      e.push_back({1, {"carteira"}, "17"});
      e.push_back({1, {"variacao_carteira"}, "019"});
      e.push_back({0, {"conta"}, "000000067890"});
    } else {
      const std::string conv = banco == "756" ? "123456" : "";
      e.push_back({0, banco == "756" ? std::vector<std::string>{"codigo_convenio"}
                                     : std::vector<std::string>{"codigo_convenio",
                                                                "uso_exclusivo_banco_01"},
                   pad(conv, 20)});
      e.push_back({0, {"codigo_cedente"}, banco == "237" ? "000001234567" : "000000067890"});
      e.push_back({0, {"codigo_cedente_dv"}, "1"});
    }
    // Detalhes: P, Q e R do título cheio; P e Q do simples; P e Q da instrução.
    const std::vector<std::pair<size_t, size_t>> pq = {{2, 3}, {5, 6}, {7, 8}};
    for (size_t i = 0; i < ts.size(); ++i) {
      const TituloRemessa& t = ts[i];
      const size_t p = pq[i].first, q = pq[i].second;
      const bool com = i == 0;
      e.push_back({p, {"codigo_segmento"}, "P"});
      e.push_back({p, {"numero_sequencial_lote"}, (p - 1 < 10 ? "0000" : "000") + std::to_string(p - 1)});
      e.push_back({p, {"codigo_ocorrencia"}, i == 2 ? "10" : "01"});
      if (caixa) {
        e.push_back({p, {"codigo_cedente"}, "654321"});
        e.push_back({p, {"modalidade_carteira"}, t.nosso_numero.substr(0, 2)});
        e.push_back({p, {"nosso_numero"}, t.nosso_numero.substr(2)});
      } else if (bb || banco == "756") {
        e.push_back({p, {"nosso_numero"}, pad(t.nosso_numero, 20)});
        e.push_back({p, {bb ? "conta" : "codigo_cedente"}, "000000067890"});
      } else {
        e.push_back({p, {"uso_exclusivo_banco_01", "nosso_numero"}, pad(t.nosso_numero, 20)});
        e.push_back({p, {"codigo_cedente"}, banco == "237" ? "000001234567" : "000000067890"});
      }
      if (bb || banco == "756") {
        e.push_back({p, {"numero_documento"}, pad(t.numero_documento, 15)});
      } else {
        e.push_back({p, {"numero_documento", "uso_exclusivo_banco_02"}, pad(t.numero_documento, 15)});
      }
      e.push_back({p, {"vencimento"}, "15032026"});
      e.push_back({p, {"valor_titulo"}, "000000000100000"});
      e.push_back({p, {"especie"}, "02"});
      e.push_back({p, {"aceite"}, "N"});
      e.push_back({p, {"data_emissao"}, "13022026"});
      e.push_back({p, {"codigo_juros_mora"}, com ? "2" : "3"});
      e.push_back({p, {"data_juros_mora"}, com ? "15032026" : "00000000"});
      e.push_back({p, {"valor_juros_mora"}, com ? "000000000000100" : std::string(15, '0')});
      e.push_back({p, {"codigo_desconto_1"}, com ? "1" : "0"});
      e.push_back({p, {"valor_desconto_1"}, com ? "000000000001550" : std::string(15, '0')});
      e.push_back({p, {"codigo_protesto"}, com ? "1" : "3"});
      e.push_back({p, {"prazo_protesto"}, com ? "05" : "00"});
      e.push_back({p, {"codigo_moeda"}, "09"});
      e.push_back({q, {"codigo_segmento"}, "Q"});
      e.push_back({q, {"sacado_codigo_inscricao"}, "1"});
      e.push_back({q, {"sacado_numero_inscricao"}, "000012345678909"});
      e.push_back({q, {"nome"}, com ? "MARIA ANTONIA DE LOURDES CONCEICAO ALBUQ"
                                    : pad("JOSE DA CONCEICAO ARAUJO", 40)});
      e.push_back({q, {"logradouro"}, pad("RUA SAO JOAO, 45", 40)});
      e.push_back({q, {"bairro"}, pad("CENTRO", 15)});
      e.push_back({q, {"cidade"}, pad("SAO PAULO", 15)});
      e.push_back({q, {"estado"}, "SP"});
      if (!bb) e.push_back({q, {"cep"}, "01310100"});
    }
    e.push_back({4, {"codigo_segmento"}, "R"});
    e.push_back({4, {"codigo_multa"}, "2"});
    e.push_back({4, {"data_multa"}, "15032026"});
    e.push_back({4, {"valor_multa"}, "000000000000200"});
    conferir_campos(lido, e, "240 banco " + banco);
  }
}

// Campos do detalhe que o Itaú e o Bradesco põem nas mesmas posições e com o mesmo nome no YAML.
std::vector<Esperado> comuns_400(size_t l, size_t i, const TituloRemessa& t) {
  const bool com = i == 0;
  return {
      {l, {"uso_empresa"}, pad(t.numero_documento, 25)},
      {l, {"nosso_numero"}, t.nosso_numero},
      {l, {"codigo_ocorrencia"}, i == 2 ? "18" : "01"},
      {l, {"numero_documento"}, pad(t.numero_documento, 10)},
      {l, {"vencimento"}, "150326"},
      {l, {"valor_titulo"}, "0000000100000"},
      {l, {"especie"}, "02"},
      {l, {"aceite"}, "N"},
      {l, {"data_emissao"}, "130226"},
      {l, {"instrucao1"}, com ? "06" : "00"},
      {l, {"juros_um_dia"}, com ? "0000000000033" : std::string(13, '0')},
      {l, {"valor_desconto"}, com ? "0000000001550" : std::string(13, '0')},
      {l, {"sacado_codigo_inscricao"}, "01"},
      {l, {"sacado_numero_inscricao"}, "00012345678909"},
      {l, {"logradouro"}, pad("RUA SAO JOAO, 45", 40)},
      {l, {"cep"}, "01310100"},
      {l, {"numero_sequencial"}, "00000" + std::to_string(l + 1)},
  };
}

TEST(JuizCnabYaml, Remessa400ItauEBradesco) {
  {
    const auto ts = titulos("341", "400");
    const json lido = ler(gerar("Cnab400", teste::cedente("341"), ts, MOMENTO), "400", "000");
    ASSERT_EQ(lido.size(), 5u);
    std::vector<Esperado> e = {
        {0, {"tipo_registro"}, "0"}, {0, {"tipo_operacao"}, "1"},
        {0, {"literal_remessa"}, "REMESSA"}, {0, {"codigo_servico"}, "01"},
        {0, {"literal_servico"}, pad("COBRANCA", 15)}, {0, {"agencia"}, "1234"},
        {0, {"conta"}, "67890"}, {0, {"conta_dv"}, "1"},
        {0, {"nome_empresa"}, pad("PADARIA PAO QUENTE LTDA", 30)}, {0, {"codigo_banco"}, "341"},
        {0, {"data_geracao"}, "150326"}, {0, {"numero_sequencial"}, "000001"},
        {4, {"tipo_registro"}, "9"}, {4, {"numero_sequencial"}, "000005"},
    };
    for (size_t i = 0; i < 3; ++i) {
      const size_t l = i + 1;
      const bool com = i == 0;
      const TituloRemessa& t = ts[i];
      for (const Esperado& x : std::vector<Esperado>{
               {l, {"codigo_inscricao"}, "02"},
               {l, {"numero_inscricao"}, "12345678000195"},
               {l, {"agencia"}, "1234"},
               {l, {"conta"}, "67890"},
               {l, {"conta_dv"}, "1"},
               {l, {"codigo_instrucao"}, "0000"},
               {l, {"numero_carteira"}, "109"},
               {l, {"codigo_carteira"}, "I"},
               {l, {"codigo_banco"}, "341"},
               {l, {"nome"}, com ? "MARIA ANTONIA DE LOURDES CONCE" : pad("JOSE DA CONCEICAO ARAUJO", 30)},
               {l, {"bairro"}, pad("CENTRO", 12)},
               {l, {"cidade"}, pad("SAO PAULO", 15)},
               {l, {"estado"}, "SP"},
               {l, {"prazo"}, com ? "05" : "00"},
           }) {
        e.push_back(x);
      }
      for (const Esperado& x : comuns_400(l, i, t)) e.push_back(x);
    }
    conferir_campos(lido, e, "400 Itaú");
  }
  {
    CedenteRemessa c = teste::cedente("237");
    c.codigo_cedente = "4567890";
    const auto ts = titulos("237", "400");
    const json lido = ler(gerar("Cnab400", c, ts, MOMENTO), "400", "237");
    ASSERT_EQ(lido.size(), 5u);
    std::vector<Esperado> e = {
        {0, {"literal_remessa"}, "REMESSA"}, {0, {"codigo_cedente"}, "00000000000004567890"},
        {0, {"razao_social"}, pad("PADARIA PAO QUENTE LTDA", 30)}, {0, {"codigo_banco"}, "237"},
        {0, {"data_geracao"}, "150326"}, {0, {"sequencial_remessa"}, "0000007"},
        {4, {"numero_sequencial"}, "000005"},
    };
    const std::vector<std::string> dv = {"8", "6", "P"};  // módulo 11 de 09 + nosso número
    for (size_t i = 0; i < 3; ++i) {
      const size_t l = i + 1;
      const bool com = i == 0;
      const TituloRemessa& t = ts[i];
      for (const Esperado& x : std::vector<Esperado>{
               {l, {"dados_conta_pagador"}, std::string(19, '0')},
               {l, {"numero_carteira"}, "009"},
               {l, {"agencia"}, "01234"},
               {l, {"conta"}, "1234567"},
               {l, {"conta_dv"}, "1"},
               {l, {"multa"}, com ? "2" : "0"},
               {l, {"valor_multa"}, com ? "0200" : "0000"},
               {l, {"digito_nosso_numero"}, dv[i]},
               {l, {"condicao_emissao"}, "2"},
               {l, {"nome"}, com ? "MARIA ANTONIA DE LOURDES CONCEICAO ALBUQ"
                                 : pad("JOSE DA CONCEICAO ARAUJO", 40)},
               {l, {"sacador"}, std::string(60, ' ')},
           }) {
        e.push_back(x);
      }
      for (const Esperado& x : comuns_400(l, i, t)) e.push_back(x);
    }
    conferir_campos(lido, e, "400 Bradesco");
  }
}

}  // namespace
}  // namespace quelta::cobranca
