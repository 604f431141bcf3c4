// Regras dos cinco bancos: nosso número, dígito impresso, campo livre, tabela e recusas.
#include "core/boleto/bancos.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quelta::boleto {
namespace {

// Only BoletoError is caught, so an exception of another type leaves the helper and fails the test
// that called it. The text is copied into a std::string while the exception object is still alive.
template <typename F>
std::string mensagem_de(F&& f) {
  try {
    f();
  } catch (const BoletoError& e) {
    return e.what();
  }
  // This marker stands for "f returned normally". It matches no expected message, so a missing
  // refusal shows up as a readable mismatch.
  return "(não lançou)";
}

bool contem(const std::string& texto, const std::string& trecho) {
  return texto.find(trecho) != std::string::npos;
}

// One row per bank rule. nome also becomes the googletest name suffix, so it must be unique and
// made only of ASCII letters, digits or underscores. An impresso equal to nosso_numero means that
// the bank prints no check digit.
struct Exemplo {
  const char* nome;
  Cedente cedente;
  int64_t sequencial;
  const char* nosso_numero;
  const char* impresso;
  const char* campo_livre;
};

class BancosExemplos : public testing::TestWithParam<Exemplo> {};

// Os exemplos conferidos à mão: cada um fixa nosso número, dígito impresso e campo livre.
TEST_P(BancosExemplos, NossoNumeroDigitoECampoLivre) {
  const Exemplo& e = GetParam();
  const Banco& b = obter(e.cedente.banco);
  // The result feeds both the printed form and the free field below, so one wrong digit here shows
  // up in several expectations.
  const std::string nn = b.nosso_numero(e.cedente, e.sequencial);
  EXPECT_EQ(nn, e.nosso_numero);
  EXPECT_EQ(nosso_numero_impresso(b, e.cedente, nn), e.impresso);
  const std::string livre = b.campo_livre(e.cedente, nn);
  EXPECT_EQ(livre, e.campo_livre);
  // O campo livre vira um código de barras coerente do banco.
  const std::string barras =
      montar_codigo_barras(b.codigo, Data(2026, 1, 15), Decimal::de_texto("10.50"), livre);
  // The date and amount are arbitrary. Only the bank code in the first 3 positions and the
  // 25-digit free field from index 19 are compared (19 + 25 = 44 digits), and conferir then checks
  // the whole code.
  EXPECT_EQ(barras.substr(0, 3), b.codigo);
  EXPECT_EQ(barras.substr(19), livre);
  EXPECT_TRUE(conferir(barras));
}

// Each campo_livre can be cut by hand. Itau is 109|00000001|6|0057|12345|7|000; BB6 is
// 12345600001|1234|00012345|18; Sicoob is 1|4321|01|0012345|0000001|0|001. The 7 and 8 digit
// agreements use 000000, the 17-digit number and the carteira, without agency or account.
// Bradesco2 shows that the check digit may be a letter: with weights 2 to 7 over carteira plus
// number, 9×7 + 2×2 = 67 leaves remainder 1 modulo 11, printed as P.
INSTANTIATE_TEST_SUITE_P(
    Exemplos, BancosExemplos,
    testing::Values(
        Exemplo{"Itau", {.banco = "Itau", .agencia = "0057", .conta = "12345", .carteira = "109"},
                1, "00000001", "00000001-6", "1090000000160057123457000"},
        Exemplo{"BB7", {.banco = "BancoDoBrasil", .carteira = "17", .convenio = "1234567"},
                1, "12345670000000001", "12345670000000001", "0000001234567000000000117"},
        Exemplo{"BB6",
                {.banco = "BancoDoBrasil", .agencia = "1234", .conta = "12345", .carteira = "18",
                 .convenio = "123456"},
                1, "12345600001", "12345600001", "1234560000112340001234518"},
        Exemplo{"BB8", {.banco = "BancoDoBrasil", .carteira = "17", .convenio = "12345678"},
                7, "12345678000000007", "12345678000000007", "0000001234567800000000717"},
        Exemplo{"Bradesco1",
                {.banco = "Bradesco", .agencia = "1234", .conta = "12345", .carteira = "09"},
                1, "00000000001", "00000000001-1", "1234090000000000100123450"},
        Exemplo{"Bradesco2",
                {.banco = "Bradesco", .agencia = "1234", .conta = "12345", .carteira = "09"},
                2, "00000000002", "00000000002-P", "1234090000000000200123450"},
        Exemplo{"Caixa", {.banco = "Caixa", .codigo_cedente = "123456"},
                1, "14000000000000001", "14000000000000001-4", "1234560000100040000000013"},
        // Sem código do beneficiário, a Caixa usa a conta.
        Exemplo{"CaixaPelaConta", {.banco = "Caixa", .conta = "123456"},
                1, "14000000000000001", "14000000000000001-4", "1234560000100040000000013"},
        Exemplo{"Sicoob",
                {.banco = "Sicoob", .agencia = "4321", .carteira = "1", .codigo_cedente = "12345"},
                1, "0000001", "0000001-0", "1432101001234500000010001"},
        Exemplo{"SicoobPelaConta",
                {.banco = "Sicoob", .agencia = "4321", .conta = "12345", .carteira = "1"},
                1, "0000001", "0000001-0", "1432101001234500000010001"},
        // Conta escrita com pontos de agrupamento entra só com os dígitos.
        Exemplo{"BradescoContaPontuada",
                {.banco = "Bradesco", .agencia = "1.234", .conta = "123.456", .carteira = "09"},
                1, "00000000001", "00000000001-1", "1234090000000000101234560"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(Bancos, DigitosDoItauNoCampoLivre) {
  // Posição 12: DAC do nosso número; posição 22: DAC de agência e conta (módulo 10 de 005712345).
  const Cedente c{.banco = "Itau", .agencia = "0057", .conta = "12345", .carteira = "109"};
  const Banco& b = obter("Itau");
  const std::string livre = b.campo_livre(c, "00000001");
  // Modulo 10 over agency, account, carteira and number (0057 12345 109 00000001), with weights 2
  // and 1 from the right, sums to 44, and 50 − 44 gives the 6 seen in the printed form.
  EXPECT_EQ(livre.substr(11, 1), b.dv_nosso_numero(c, "00000001"));
  EXPECT_EQ(livre.substr(21, 1), std::to_string(modulo10("005712345")));
  // Worked by hand from the right with weights 2, 1, 2…: 5→10→1, 4, 3→6, 2, 1→2, 7, 5→10→1, 0, 0.
  // The sum is 23, and 30 − 23 = 7. The literal keeps the test from relying on modulo10 alone.
  EXPECT_EQ(livre.substr(21, 1), "7");
}

TEST(Bancos, TabelaEOrdem) {
  const char* chaves[] = {"Itau", "BancoDoBrasil", "Bradesco", "Caixa", "Sicoob"};
  const char* codigos[] = {"341", "001", "237", "104", "756"};
  // BANCOS.size() bounds the loop, so both arrays need one entry per table row, in table order.
  for (size_t i = 0; i < BANCOS.size(); ++i) {
    EXPECT_EQ(BANCOS[i].chave, chaves[i]);
    EXPECT_EQ(BANCOS[i].codigo, codigos[i]);
    // Addresses are compared, not contents: both lookups must hand back the table's own entry, not
    // a copy.
    EXPECT_EQ(&obter(chaves[i]), &BANCOS[i]);
    EXPECT_EQ(banco_por_codigo(codigos[i]), &BANCOS[i]);
    EXPECT_FALSE(BANCOS[i].procedencia.empty());
  }
  // An unknown code gives a null pointer, whereas an unknown key makes obter throw, as
  // BancoDesconhecido checks.
  EXPECT_EQ(banco_por_codigo("033"), nullptr);
  // Spaces and tabs around the key are ignored.
  EXPECT_EQ(&obter("  Sicoob \t"), &BANCOS[4]);
  // Banco do Brasil has no check digit function, so callers must test this pointer before using
  // it.
  EXPECT_EQ(obter("BancoDoBrasil").dv_nosso_numero, nullptr);

  const Json s = suportados();
  // ASSERT stops the test here if the size is wrong, before the fixed indices below are used. The
  // list follows the order of BANCOS.
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0]["nome"], "Itaú Unibanco");
  EXPECT_EQ(s[0]["layouts_remessa"], Json::array({"Cnab400", "Cnab240"}));
  // Array comparison is order-sensitive: Bradesco lists Cnab240 first, while Itaú lists Cnab400
  // first.
  EXPECT_EQ(s[2]["layouts_remessa"], Json::array({"Cnab240", "Cnab400"}));
  EXPECT_EQ(s[3]["nome"], "Caixa Econômica Federal");
  EXPECT_EQ(s[4]["layouts_remessa"], Json::array({"Cnab240"}));
  for (const auto& b : s) {
    EXPECT_EQ(b["conferido_com_boleto_real"], false);
    EXPECT_TRUE(b["procedencia"].is_string());
    // The exact key count pins the shape of each entry, so adding or dropping a field must be
    // reflected here.
    EXPECT_EQ(b.size(), 6u);
  }
}

TEST(Bancos, BancoDesconhecido) {
  // The message quotes the key as requested but lists the banks by display name in table order, so
  // a new or renamed bank changes this text.
  EXPECT_EQ(mensagem_de([] { obter("Santander"); }),
            "Emissão de boleto ainda não implementada para “Santander”. Bancos disponíveis: "
            "Itaú Unibanco, Banco do Brasil, Bradesco, Caixa Econômica Federal, Sicoob.");
}

TEST(Bancos, ConvenioDoBancoDoBrasilDeTamanhoErrado) {
  const Cedente c{.banco = "BancoDoBrasil", .carteira = "17", .convenio = "12345"};
  const Banco& b = obter("BancoDoBrasil");
  EXPECT_EQ(mensagem_de([&] { b.nosso_numero(c, 1); }),
            "Convênio do Banco do Brasil com 5 dígitos não é aceito.");
  // campo_livre checks the agreement itself, even when handed a ready number, and its message also
  // tells the user where to correct it.
  EXPECT_EQ(mensagem_de([&] { b.campo_livre(c, "1234500001"); }),
            "Convênio do Banco do Brasil com 5 dígitos não é aceito — informe o convênio de 6, 7 "
            "ou 8 dígitos em Cadastros ▸ Contas de Cobrança.");
}

// Um contador maior que a largura do nosso número repetiria um nosso número já emitido.
TEST(Bancos, SequencialQueNaoCabeERecusado) {
  // The limit is what remains of the number's width after its fixed prefix. Banco do Brasil has 11
  // − 6 = 5 free digits for a 6-digit agreement, 17 − 7 = 10 for 7 and 17 − 8 = 9 for 8; Caixa has
  // 17 − 2 = 15 after the leading 14. Several limits exceed 32 bits, hence int64_t.
  struct Caso {
    Cedente cedente;
    int64_t ultimo_aceito;
  } casos[] = {
      {{.banco = "Itau", .agencia = "1", .conta = "2", .carteira = "109"}, 99999999},
      {{.banco = "BancoDoBrasil", .agencia = "1", .conta = "2", .carteira = "17", .convenio = "123456"}, 99999},
      {{.banco = "BancoDoBrasil", .carteira = "17", .convenio = "1234567"}, 9999999999},
      {{.banco = "BancoDoBrasil", .carteira = "17", .convenio = "12345678"}, 999999999},
      {{.banco = "Bradesco", .agencia = "1", .conta = "2", .carteira = "09"}, 99999999999},
      {{.banco = "Caixa", .codigo_cedente = "1"}, 999999999999999},
      {{.banco = "Sicoob", .agencia = "1", .carteira = "1", .codigo_cedente = "1"}, 9999999},
  };
  for (const auto& c : casos) {
    const Banco& b = obter(c.cedente.banco);
    // The largest accepted value must also pass through campo_livre, so both steps agree on the
    // width.
    EXPECT_NO_THROW(b.campo_livre(c.cedente, b.nosso_numero(c.cedente, c.ultimo_aceito)))
        << c.cedente.banco;
    const std::string m = mensagem_de([&] { b.nosso_numero(c.cedente, c.ultimo_aceito + 1); });
    EXPECT_TRUE(contem(m, "Sequencial do nosso número")) << c.cedente.banco << ": " << m;
    // INT64_MIN has no positive counterpart in int64_t, so it also covers range checks that would
    // negate the value.
    for (int64_t fora : {int64_t{0}, int64_t{-1}, INT64_MIN})
      EXPECT_EQ(mensagem_de([&] { b.nosso_numero(c.cedente, fora); }), "O sequencial do nosso número começa em 1.")
          << c.cedente.banco << " " << fora;
  }
  // Agency and account are left empty: the width of the sequential is refused without them. Nine
  // digits against Itaú's eight fixes the full wording, which the loop checks only in part.
  EXPECT_EQ(mensagem_de([] {
              obter("Itau").nosso_numero({.banco = "Itau", .carteira = "109"}, 123456789);
            }),
            "Sequencial do nosso número “123456789” tem mais de 8 dígitos; o boleto não "
            "comporta esse número inteiro.");
}

// Agência, conta, carteira e código do beneficiário cortados dariam o boleto de outra conta.
TEST(Bancos, IdentificadorQueNaoCabeERecusadoNomeandoOCampo) {
  // Most rows exceed the field by a single digit. In "12345-6" the hyphen is dropped but the 6
  // still counts, making six digits where Itaú takes five. The two Caixa rows show that the
  // message names the field actually used: the account when the beneficiary code is empty.
  struct Caso {
    Cedente cedente;
    const char* campo;
  } casos[] = {
      {{.banco = "Itau", .agencia = "0057", .conta = "12345-6", .carteira = "109"}, "Conta"},
      {{.banco = "Itau", .agencia = "10057", .conta = "12345", .carteira = "109"}, "Agência"},
      {{.banco = "Itau", .agencia = "0057", .conta = "12345", .carteira = "1109"}, "Carteira"},
      {{.banco = "BancoDoBrasil", .agencia = "1234", .conta = "123456789", .carteira = "18",
        .convenio = "123456"},
       "Conta"},
      {{.banco = "Bradesco", .agencia = "1234", .conta = "12345678", .carteira = "09"}, "Conta"},
      {{.banco = "Caixa", .codigo_cedente = "1234567"}, "Código do beneficiário"},
      {{.banco = "Caixa", .conta = "1234567"}, "Conta"},
      {{.banco = "Sicoob", .agencia = "4321", .carteira = "1", .codigo_cedente = "12345678"},
       "Código do beneficiário"},
      {{.banco = "Sicoob", .agencia = "4321", .carteira = "12", .codigo_cedente = "1"},
       "Carteira"},
  };
  for (const auto& c : casos) {
    const Banco& b = obter(c.cedente.banco);
    // Both calls sit inside the lambda, so the refusal may come from either step.
    const std::string m =
        mensagem_de([&] { b.campo_livre(c.cedente, b.nosso_numero(c.cedente, 1)); });
    // rfind with position 0 is a prefix test: the message must start with the field name, not
    // merely contain it.
    EXPECT_EQ(m.rfind(c.campo, 0), 0u) << c.cedente.banco << ": " << m;
  }
  // Zeros à esquerda podem cair sem mudar o número.
  const Cedente zeros{.banco = "Itau", .agencia = "00057", .conta = "0012345", .carteira = "0109"};
  // 00057, 0012345 and 0109 reduce to 0057, 12345 and 109, giving the same 25 digits as the plain
  // Itau example.
  EXPECT_EQ(obter("Itau").campo_livre(zeros, "00000001"), "1090000000160057123457000");
}

TEST(Bancos, CarteirasDoItauDeRegraPropriaSaoRecusadas) {
  const Banco& b = obter("Itau");
  struct Caso {
    const char* carteira;
    const char* motivo;
  } casos[] = {
      {"112", "só sobre carteira e nosso número"}, {"126", "só sobre carteira e nosso número"},
      {"131", "só sobre carteira e nosso número"}, {"146", "só sobre carteira e nosso número"},
      {"150", "só sobre carteira e nosso número"}, {"168", "só sobre carteira e nosso número"},
      {"106", "número do documento"},              {"107", "número do documento"},
      {"122", "número do documento"},              {"142", "número do documento"},
      {"143", "número do documento"},              {"195", "número do documento"},
      {"196", "número do documento"},              {"198", "número do documento"},
  };
  for (const auto& c : casos) {
    const Cedente ced{.banco = "Itau", .agencia = "0057", .conta = "12345", .carteira = c.carteira};
    // All three functions must refuse by themselves, because the last two can be called with a
    // number that never went through nosso_numero.
    for (const std::string& m : {mensagem_de([&] { b.nosso_numero(ced, 1); }),
                                 mensagem_de([&] { b.dv_nosso_numero(ced, "00000001"); }),
                                 mensagem_de([&] { b.campo_livre(ced, "00000001"); })}) {
      EXPECT_EQ(m.rfind("Carteira " + std::string(c.carteira) + " do Itaú não é suportada", 0),
                0u)
          << m;
      EXPECT_TRUE(contem(m, c.motivo)) << m;
    }
  }
  // These carteiras follow the common rule, so a refusal list that grows too wide fails here.
  for (const char* comum : {"109", "157", "175", "104", "110", "111", "121", "180"}) {
    const Cedente ced{.banco = "Itau", .agencia = "0057", .conta = "12345", .carteira = comum};
    const std::string livre = b.campo_livre(ced, b.nosso_numero(ced, 1));
    EXPECT_EQ(livre.substr(0, 3), comum);
    EXPECT_EQ(livre.substr(11, 1), b.dv_nosso_numero(ced, "00000001"));
  }
}

// As leituras da conferência cortam o campo livre montado e mostram os dados do emissor.
TEST(Bancos, LeiturasCortamOCampoLivreNasPartesCertas) {
  // leitura picks one of the bank's layouts: Banco do Brasil uses 0 for the 7-digit agreement and
  // 1 for the 6-digit one. partes names only the slices to compare; the check digits, for
  // instance, are left out.
  struct Caso {
    Cedente cedente;
    size_t leitura;
    std::vector<std::pair<std::string, std::string>> partes;
  } casos[] = {
      {{.banco = "Itau", .agencia = "0057", .conta = "12345", .carteira = "109"}, 0,
       {{"carteira", "109"}, {"nosso número", "00000001"}, {"agência", "0057"},
        {"conta", "12345"}, {"fixo 000", "000"}}},
      {{.banco = "BancoDoBrasil", .carteira = "17", .convenio = "1234567"}, 0,
       {{"nosso número", "12345670000000001"}, {"carteira", "17"}, {"fixo 000000", "000000"}}},
      {{.banco = "BancoDoBrasil", .agencia = "1234", .conta = "12345", .carteira = "18",
        .convenio = "123456"},
       1,
       {{"nosso número", "12345600001"}, {"agência", "1234"}, {"conta", "00012345"},
        {"carteira", "18"}}},
      {{.banco = "Bradesco", .agencia = "1234", .conta = "12345", .carteira = "09"}, 0,
       {{"agência", "1234"}, {"carteira", "09"}, {"conta", "0012345"}, {"fixo 0", "0"}}},
      {{.banco = "Caixa", .codigo_cedente = "123456"}, 0,
       {{"cód. beneficiário", "123456"}, {"nosso nº 1", "1"}, {"nosso nº 2", "4"},
        {"nosso nº 9-17", "000000001"}}},
      {{.banco = "Sicoob", .agencia = "4321", .carteira = "1", .codigo_cedente = "12345"}, 0,
       {{"carteira", "1"}, {"agência", "4321"}, {"modalidade", "01"},
        {"cód. beneficiário", "0012345"}, {"nosso número", "0000001"}, {"fixo 001", "001"}}},
  };
  for (const auto& c : casos) {
    const Banco& b = obter(c.cedente.banco);
    const std::string livre = b.campo_livre(c.cedente, b.nosso_numero(c.cedente, 1));
    // Guards the index used just below; an EXPECT would carry on and read out of range.
    ASSERT_LT(c.leitura, b.leituras.size());
    std::map<std::string, std::string> lido;
    size_t pos = 0;
    // The parts carry widths but no offsets, so their order in the table decides where each cut
    // falls. For Sicoob, widths 1, 4 and 2 put the beneficiary code at index 7.
    for (const ParteLeitura& p : b.leituras[c.leitura].partes) {
      lido[std::string(p.campo)] = livre.substr(pos, p.largura);
      pos += p.largura;
    }
    // The widths must cover the whole free field; a missing or oversized part would shift the
    // later cuts.
    EXPECT_EQ(pos, 25u) << b.chave;
    // operator[] yields an empty string for a name absent from the layout, so a renamed part fails
    // the comparison instead of throwing.
    for (const auto& [campo, valor] : c.partes) EXPECT_EQ(lido[campo], valor) << b.chave << campo;
  }
}

}  // namespace
}  // namespace quelta::boleto
