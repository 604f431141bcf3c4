// Emissão: em cada banco os boletos emitidos passam pelo juiz npm (linha e código de barras) e o
// campo livre, lido de volta pela conferência, mostra os dados da conta; as recusas não gastam
// nosso número; um nosso número repetido na conta é recusado; encargos caem no padrão da conta
// só quando nulos.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/boleto/conferencia.hpp"
#include "core/boleto/nucleo.hpp"
#include "tests/apoio/processo.hpp"
#include "tests/core/services/cobranca/cobranca_apoio.hpp"

using namespace quelta;
using namespace cobranca_apoio;
namespace fsys = std::filesystem;

namespace {

class Emissao : public Cobranca {};

const fsys::path JUIZ = fsys::path(QUELTA_FONTE) / "tests/core/boleto/juiz_boleto.js";
const fsys::path NODE_MODULES = fsys::path(QUELTA_FONTE) / "tests/node_modules";

// O que a conferência tem de ler no campo livre, por banco: campo -> valor (o nosso número vem
// do boleto gravado).
struct Esperado {
  std::string banco;
  std::map<std::string, std::string> partes;
  std::string campo_nosso_numero;  // vazio: o banco parte o nosso número em pedaços
};

bool alguma_leitura_tem(const boleto::Conferencia& c, const std::map<std::string, std::string>& partes) {
  for (const auto& l : c.leituras) {
    size_t achadas = 0;
    for (const auto& p : l.partes)
      if (auto it = partes.find(p.campo); it != partes.end() && it->second == p.valor) ++achadas;
    if (achadas == partes.size()) return true;
  }
  return false;
}

TEST_F(Emissao, CadaBancoPassaNoJuizELeDeVoltaOsDadosDaConta) {
  ASSERT_TRUE(fsys::exists(NODE_MODULES / "@brazilian-utils/brazilian-utils"));
  const std::vector<Esperado> bancos = {
      {"Itau", {{"carteira", "109"}, {"agência", "0057"}, {"conta", "12345"}}, "nosso número"},
      {"BancoDoBrasil", {{"carteira", "17"}}, "nosso número"},
      {"Bradesco", {{"agência", "3381"}, {"carteira", "09"}, {"conta", "1234567"}}, "nosso número"},
      {"Caixa", {{"cód. beneficiário", "123456"}}, ""},
      {"Sicoob", {{"carteira", "1"}, {"agência", "4321"}, {"cód. beneficiário", "1234567"}}, "nosso número"},
  };
  const std::vector<std::pair<const char*, const char*>> casos = {
      {"0.01", "2027-03-10"}, {"1234.56", "2025-02-21"}, {"99999999.99", "2031-12-31"}};
  std::string entrada;
  std::vector<std::string> barras;
  for (const Esperado& e : bancos) {
    const int64_t c = conta(e.banco);
    for (const auto& [valor, venc] : casos) {
      auto s = empresa();
      const Json r = bs::emitir(s, boleto(c, valor, venc));
      const auto b = ler("boletos", r["id"].get<int64_t>());
      EXPECT_EQ(b.texto("banco"), e.banco);
      EXPECT_EQ(r["linha_digitavel"], b.texto("linha_digitavel"));
      EXPECT_EQ(r["codigo_barras"], b.texto("codigo_barras"));
      // Conferência de volta: o campo livre do boleto emitido mostra a conta emissora.
      const auto conf = boleto::conferencia::conferir(b.texto("linha_digitavel"), Data::de_iso(venc));
      EXPECT_TRUE(conf.dv_confere && conf.implementado) << e.banco;
      EXPECT_EQ(conf.vencimento->iso(), venc) << e.banco;
      auto partes = e.partes;
      if (!e.campo_nosso_numero.empty()) partes[e.campo_nosso_numero] = b.texto("nosso_numero");
      else partes["nosso nº 9-17"] = b.texto("nosso_numero").substr(b.texto("nosso_numero").size() - 9);
      EXPECT_TRUE(alguma_leitura_tem(conf, partes)) << e.banco << " " << b.texto("nosso_numero");
      const std::string plana = boleto::linha_digitavel(b.texto("codigo_barras"), false);
      entrada += "V\t" + b.texto("linha_digitavel") + "\t" + plana + "\t" + b.texto("codigo_barras") + "\t" + venc +
                 "\t" + boleto::apenas_digitos(std::string_view(valor)) + "\n";
      barras.push_back(b.texto("codigo_barras"));
    }
    EXPECT_EQ(contador(c), 1 + static_cast<int64_t>(casos.size())) << e.banco;
  }
  apoio::PastaTemporaria tmp("quelta_juiz_cobranca_");
  std::ofstream(tmp.caminho() / "in.tsv") << entrada;
  const std::string saida = apoio::executar("TZ=UTC node '" + JUIZ.string() + "' '" + NODE_MODULES.string() + "' '" +
                                            (tmp.caminho() / "in.tsv").string() + "'");
  std::istringstream linhas(saida);
  size_t i = 0;
  for (std::string l; std::getline(linhas, l); ++i) {
    ASSERT_LT(i, barras.size());
    // valida formatada, valida 47, formato igual, barras lidas da linha.
    EXPECT_EQ(l.substr(0, 8), "V\t1\t1\t1\t") << l;
    EXPECT_NE(l.find(barras[i]), std::string::npos) << l;
  }
  EXPECT_EQ(i, barras.size());
}

TEST_F(Emissao, RecusasNaoGastamNossoNumero) {
  const int64_t itau = conta("Itau");
  const int64_t bb5 = conta("BancoDoBrasil", {{"convenio", t("12345")}});
  const int64_t outro = conta("Inter");
  const int64_t pago = boleto(itau, "10", "2027-01-10", {{"status", t("Pago")}});
  const int64_t cancelado = boleto(itau, "10", "2027-01-10", {{"status", t("Cancelado")}});
  const int64_t zero = boleto(itau, "0");
  const int64_t emitido = boleto(itau);
  {
    auto s = empresa();
    bs::emitir(s, emitido);
  }
  struct Caso {
    int64_t boleto_id;
    int64_t conta_id;
    std::string erro;
  };
  const std::vector<Caso> casos = {
      {9999, itau, "Boleto 9999 não encontrado."},
      {pago, itau, "Boleto já está pago e não pode ser reemitido."},
      {cancelado, itau, "Boleto já está cancelado e não pode ser reemitido."},
      {emitido, itau, "Este boleto já foi emitido. Para alterar valor ou vencimento, cancele e emita outro."},
      {zero, itau, "Informe o valor do boleto antes de emitir."},
      {boleto(bb5), bb5, ""},     // convênio de 5 dígitos: a regra do banco recusa
      {boleto(outro), outro, ""},  // banco fora das regras implementadas
  };
  for (const Caso& c : casos) {
    const int64_t antes = contador(c.conta_id);
    auto s = empresa();
    const std::string m = MENSAGEM_DE(bs::emitir(s, c.boleto_id));
    if (c.erro.empty()) EXPECT_FALSE(m.empty()) << c.boleto_id;
    else EXPECT_EQ(m, c.erro);
    EXPECT_EQ(contador(c.conta_id), antes) << c.boleto_id;
  }
  EXPECT_EQ(contador(itau), 2);  // só a emissão aceita avançou
  // Sem conta nenhuma cadastrada e ativa.
  sql("UPDATE contas_cobranca SET ativo = 0");
  auto s = empresa();
  EXPECT_EQ(MENSAGEM_DE(bs::emitir(s, boleto(std::nullopt))),
            "Nenhuma conta de cobrança cadastrada. Cadastre o cedente em Cadastros ▸ Contas de Cobrança antes de "
            "emitir boletos.");
}

TEST_F(Emissao, NossoNumeroRepetidoNaContaERecusado) {
  const int64_t c = conta("Bradesco");
  const int64_t primeiro = boleto(c);
  {
    auto s = empresa();
    bs::emitir(s, primeiro);
  }
  // O contador editado para trás daria de novo o número do primeiro boleto.
  sql("UPDATE contas_cobranca SET proximo_nosso_numero = 1");
  const int64_t segundo = boleto(c);
  auto s = empresa();
  EXPECT_EQ(MENSAGEM_DE(bs::emitir(s, segundo)),
            "O nosso número 00000000001 já foi usado em outro boleto da conta Conta Bradesco. Confira o campo Próximo "
            "nosso número da conta de cobrança.");
  EXPECT_TRUE(ler("boletos", segundo).nulo("linha_digitavel"));
  EXPECT_EQ(contador(c), 1);
  // Outra conta pode ter o mesmo sequencial: o banco distingue pela conta.
  const int64_t outra = conta("Bradesco", {{"conta", t("7654321")}});
  EXPECT_NO_THROW(bs::emitir(s, boleto(outra)));
  // O contador além da largura do banco (Itaú: 8 dígitos) não é cortado para um número já usado.
  const int64_t itau = conta("Itau", {{"proximo_nosso_numero", Valor(int64_t{100000001})}});
  EXPECT_FALSE(MENSAGEM_DE(bs::emitir(s, boleto(itau))).empty());
  EXPECT_EQ(contador(itau), 100000001);
}

TEST_F(Emissao, EncargosSoCaemNoPadraoDaContaQuandoNulos) {
  const int64_t c = conta("Itau", {{"multa_percentual", Valor(Decimal::de_texto("2"))},
                                   {"juros_mora_mensal", Valor(Decimal::de_texto("1"))}});
  struct Caso {
    Valor multa, juros;
    const char* esperado;
  };
  const std::vector<Caso> casos = {
      {Valor{}, Valor{}, "2.0000 1.0000"},
      {Valor(Decimal::de_texto("0")), Valor{}, "0.0000 1.0000"},  // zero é isenção, não ausência
      {Valor(Decimal::de_texto("5.5")), Valor(Decimal::de_texto("0")), "5.5000 0.0000"},
  };
  for (const Caso& k : casos) {
    const auto b = ler("boletos", boleto(c, "10", "2027-01-10", {{"multa", k.multa}, {"juros", k.juros}}));
    const auto e = bs::encargos(b, ler("contas_cobranca", c));
    EXPECT_EQ(e.multa.quantizar(4).texto() + " " + e.juros.quantizar(4).texto(), k.esperado);
  }
  const auto sem_padrao = ler("contas_cobranca", conta("Itau"));
  const auto e = bs::encargos(ler("boletos", boleto(c)), sem_padrao);
  EXPECT_TRUE(e.multa.zero() && e.juros.zero());
}

}  // namespace
