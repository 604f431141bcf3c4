// Leitura do BR Code Pix: CRC, campos aninhados, Pix dinâmico e conferência contra o boleto.
// Juízes de fora: o binascii.crc_hqx do Python para o CRC e o pacote npm
// @brazilian-utils/brazilian-utils, que gera payloads e diz o que cada um contém.
#include "core/boleto/brcode.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/apoio/processo.hpp"

namespace quelta::boleto {
namespace {

namespace fs = std::filesystem;

// Exemplo estático do manual do Banco Central e exemplo dinâmico publicado com o pacote npm.
const std::string ESTATICO_BCB =
    "00020126580014br.gov.bcb.pix0136123e4567-e12b-12d1-a456-426655440000"
    "5204000053039865802BR5913Fulano de Tal6008BRASILIA62070503***63041D3D";
const std::string DINAMICO =
    "00020101021226480014br.gov.bcb.pix2526pix.example.com/qr/v2/1234"
    "5204000053039865802BR5913Fulano de Tal6008Brasilia62070503***6304FC66";
// Dinâmico válido cujo próprio CRC é 6304: termina em "63046304".
const std::string CRC_6304 =
    "00020101021226580014br.gov.bcb.pix2536pix.example.com/qr/v2/cobv/a1b2c3d4e"
    "52040000530398654071500.005802BR5913Fulano de Tal6008BRASILIA62160512BOLETO14685363046304";

const char* MSG_CRC =
    "O código Pix não passou na verificação (CRC). Ele chegou incompleto ou foi alterado — "
    "peça ao banco novamente.";

std::string campo(std::string_view id, std::string_view valor, size_t caracteres = 0) {
  const size_t n = caracteres ? caracteres : valor.size();
  return std::string(id) + (n < 10 ? "0" : "") + std::to_string(n) + std::string(valor);
}

// O corpo com o campo de CRC certo no fim.
std::string com_crc(const std::string& corpo) {
  return corpo + "6304" + brcode::crc16(corpo + "6304");
}

std::string conta_pix(std::string_view gui = "br.gov.bcb.pix", std::string_view url =
                                                                    "pix.example.com/qr/v2/x1") {
  return campo("26", campo("00", gui) + campo("25", url));
}

std::string erro_de_ler(const std::string& payload) {
  try {
    brcode::ler(payload);
  } catch (const BrCodeError& e) {
    return e.what();
  }
  return "(leu)";
}

std::string crc_python(const std::string& texto) {
  const std::string hex = [&] {
    std::ostringstream o;
    for (unsigned char c : texto) o << "\\x" << std::hex << static_cast<int>(c);
    return o.str();
  }();
  return apoio::executar("/usr/bin/python3 -c \"import binascii; print('%04X' % "
                         "binascii.crc_hqx(b'" + hex + "', 0xFFFF), end='')\"");
}

TEST(BrCode, Crc16) {
  EXPECT_EQ(brcode::crc16("123456789"), "29B1");
  for (const std::string& p : {ESTATICO_BCB, DINAMICO, CRC_6304})
    EXPECT_EQ(brcode::crc16(p.substr(0, p.size() - 4)), p.substr(p.size() - 4));
  // Sobre os bytes UTF-8: o juiz Python recebe os mesmos bytes.
  for (const std::string t : {"", "São João — 5909José Açaí", "日本語 ✓ €", ESTATICO_BCB.c_str()})
    EXPECT_EQ(brcode::crc16(t), crc_python(t)) << t;
}

TEST(BrCode, ConferenciaDoCrcNaPosicaoDoCampo) {
  EXPECT_TRUE(brcode::conferir_crc(ESTATICO_BCB));
  EXPECT_TRUE(brcode::conferir_crc(DINAMICO));
  // Dígitos finais em minúsculas valem quando conferem em maiúsculas.
  std::string minusculo = com_crc(ESTATICO_BCB.substr(0, ESTATICO_BCB.size() - 8));
  minusculo.replace(minusculo.size() - 4, 4, "1d3d");
  EXPECT_TRUE(brcode::conferir_crc(minusculo));
  // O CRC que dá 6304 é válido: "6304" é procurado na posição do campo, não por último.
  EXPECT_TRUE(brcode::conferir_crc(CRC_6304));
  EXPECT_EQ(brcode::ler(CRC_6304).txid, "BOLETO146853");

  const struct {
    std::string payload;
    const char* porque;
  } recusados[] = {
      {ESTATICO_BCB + "00", "6304 não está a 8 caracteres do fim"},
      {ESTATICO_BCB.substr(0, ESTATICO_BCB.size() - 1), "truncado"},
      {ESTATICO_BCB.substr(0, 20) + "X" + ESTATICO_BCB.substr(21), "um caractere alterado"},
      {ESTATICO_BCB.substr(0, ESTATICO_BCB.size() - 4) + "1D3E", "CRC errado"},
      {ESTATICO_BCB.substr(0, ESTATICO_BCB.size() - 4) + "1D3G", "CRC não hexadecimal"},
      {"6304", "curto demais"},
  };
  for (const auto& r : recusados) {
    EXPECT_FALSE(brcode::conferir_crc(r.payload)) << r.porque;
    EXPECT_EQ(erro_de_ler(r.payload), MSG_CRC) << r.porque;
  }
}

TEST(BrCode, LeCamposAninhadosDoExemploDoBancoCentral) {
  const BrCode b = brcode::ler("  " + ESTATICO_BCB + "\n");
  EXPECT_EQ(b.payload, ESTATICO_BCB);
  EXPECT_EQ(b.chave, "123e4567-e12b-12d1-a456-426655440000");
  EXPECT_EQ(b.beneficiario, "Fulano de Tal");
  EXPECT_EQ(b.cidade, "BRASILIA");
  EXPECT_EQ(b.valor, "");
  EXPECT_EQ(b.txid, "") << "\"***\" não é identificador";
  EXPECT_FALSE(b.dinamico());
  const CampoBrCode* conta = b.campo("26");
  ASSERT_NE(conta, nullptr);
  EXPECT_TRUE(conta->composto);
  ASSERT_EQ(conta->subcampos.size(), 2u);
  EXPECT_EQ(conta->subcampos[0].valor, "br.gov.bcb.pix");
  EXPECT_EQ(b.campo("62")->subcampo("05")->valor, "***");
  EXPECT_EQ(b.campo("63")->valor, "1D3D");
  const Json j = brcode::para_json(b);
  EXPECT_EQ(j["campos"]["26"]["01"], "123e4567-e12b-12d1-a456-426655440000");
  EXPECT_EQ(j["campos"]["52"], "0000");
  EXPECT_EQ(j["txid"], "");
}

TEST(BrCode, PayloadDinamicoComUrl) {
  const BrCode b = brcode::ler(DINAMICO);
  EXPECT_EQ(b.url, "pix.example.com/qr/v2/1234");
  EXPECT_TRUE(b.dinamico());
  EXPECT_EQ(b.chave, "");
  EXPECT_EQ(b.txid, "");
  EXPECT_EQ(b.campo("01")->valor, "12");
  EXPECT_EQ(b.cidade, "Brasilia");
  // txid de verdade é lido.
  const BrCode t = brcode::ler(com_crc("000201" + conta_pix() + campo("62", campo("05", "TX9"))));
  EXPECT_EQ(t.txid, "TX9");
}

TEST(BrCode, DominioDoPix) {
  // O GUI é nome de domínio: qualquer caixa.
  EXPECT_EQ(brcode::ler(com_crc("000201" + conta_pix("BR.GOV.BCB.PIX"))).url,
            "pix.example.com/qr/v2/x1");
  EXPECT_EQ(brcode::ler(com_crc("000201" + conta_pix("Br.Gov.Bcb.Pix"))).url,
            "pix.example.com/qr/v2/x1");
  EXPECT_EQ(erro_de_ler(com_crc("000201" + conta_pix("br.gov.bcb.outro"))),
            "O QR não é do Pix (domínio “br.gov.bcb.outro”).");
  // Conta Pix sem domínio, danificada ou ausente: cada uma com a sua frase.
  EXPECT_EQ(erro_de_ler(com_crc("000201" + campo("26", campo("01", "chave")))),
            "A conta Pix do QR (campo 26) não traz o domínio do Pix (subcampo 00).");
  EXPECT_EQ(erro_de_ler(com_crc("000201" + campo("26", "0014br.gov.bcb.pix01"))),
            "A conta Pix do QR (campo 26) está danificada: os subcampos dela não se leem.");
  // Sem a conta Pix não é Pix (seria lido como um Pix sem chave nem URL).
  EXPECT_EQ(erro_de_ler(com_crc("000201" + campo("59", "Fulano"))),
            "O QR não é do Pix: falta a conta Pix (campo 26).");
}

TEST(BrCode, TamanhosContamCaracteresEOCrcOsBytes) {
  // "José Açaí" tem 9 caracteres e 12 bytes; "São Paulo", 9 e 10.
  const std::string p = com_crc("000201" + conta_pix() + campo("59", "José Açaí", 9) +
                                campo("60", "São Paulo", 9) + campo("62", campo("05", "X1")));
  EXPECT_EQ(brcode::crc16(p.substr(0, p.size() - 4)), crc_python(p.substr(0, p.size() - 4)));
  const BrCode b = brcode::ler(p);
  EXPECT_EQ(b.beneficiario, "José Açaí");
  EXPECT_EQ(b.cidade, "São Paulo");
  EXPECT_EQ(b.txid, "X1");
  // Declarado em bytes, o campo engole o começo do seguinte e a leitura se perde.
  EXPECT_NE(erro_de_ler(com_crc("000201" + conta_pix() + campo("59", "José Açaí", 12) +
                                campo("60", "SP"))),
            "(leu)");
}

TEST(BrCode, CampoCompostoQueNaoSeLeFicaComoTexto) {
  // 80 é composto, mas "XYZ" não é sequência de campos; a leitura segue no 59.
  const BrCode b =
      brcode::ler(com_crc("000201" + conta_pix() + campo("80", "XYZ") + campo("59", "Fulano")));
  EXPECT_FALSE(b.campo("80")->composto);
  EXPECT_EQ(b.campo("80")->valor, "XYZ");
  EXPECT_EQ(b.beneficiario, "Fulano");
  // Aninhamento limitado a três níveis abaixo do topo: o quarto fica texto.
  const std::string fundo = campo("81", campo("81", campo("81", campo("81", campo("00", "a")))));
  const BrCode n = brcode::ler(com_crc("000201" + conta_pix() + fundo));
  const CampoBrCode* c = n.campo("81");
  for (int nivel = 1; nivel <= 3; ++nivel) {
    ASSERT_TRUE(c && c->composto) << nivel;
    c = c->subcampo("81");
  }
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->composto);
  EXPECT_EQ(c->valor, campo("00", "a"));
  // Id repetido: vale o último.
  EXPECT_EQ(brcode::ler(com_crc("000201" + conta_pix() + campo("59", "A") + campo("59", "B")))
                .beneficiario,
            "B");
}

TEST(BrCode, PayloadsMalformadosComCrcCerto) {
  // O campo 99 declara 9 caracteres: "abc", "6304" e dois dígitos do CRC. Sobram 2: falta o
  // tamanho do campo seguinte.
  const std::string truncado = com_crc("000201" + conta_pix() + "9909abc");
  EXPECT_EQ(erro_de_ler(truncado), "Payload truncado: falta o tamanho de um campo.");
  EXPECT_EQ(erro_de_ler(com_crc("00AB01" + conta_pix())),
            "Tamanho inválido no campo 00 — o payload não é um BR Code.");
  EXPECT_EQ(erro_de_ler(com_crc("000201" + conta_pix() + "5930Fulano")),
            "Campo 59 declara 30 caracteres e o payload acabou antes.");
  EXPECT_EQ(erro_de_ler("   "), "Payload vazio.");
  EXPECT_THROW(brcode::ler(""), ValorInvalidoError);
}

TEST(BrCode, ConferirContraOBoleto) {
  const std::string comuns = campo("53", "986") + campo("58", "BR") + campo("59", "Fulano") + campo("60", "BRASILIA");
  const auto dinamico = [&](std::string_view valor) {
    return com_crc("000201010212" + conta_pix() + campo("54", valor) + comuns + campo("62", campo("05", "***")));
  };
  const std::string estatico =
      com_crc("000201" + campo("26", campo("00", "br.gov.bcb.pix") + campo("01", "a@b.com")) +
              campo("54", "150.00") + comuns + campo("62", campo("05", "***")));
  const char* MSG_ESTATICO =
      "O QR é estático: pagá-lo não baixa o boleto no banco. Para boleto híbrido o banco precisa "
      "devolver um QR dinâmico, com txid.";
  const struct {
    std::string payload;
    const char* valor;
    std::vector<std::string> problemas;
  } casos[] = {
      {dinamico("150.00"), "150", {}},
      {dinamico("150.00"), "150.005", {}},  // o boleto arredonda a 2 casas, metade para o par
      {dinamico("150.02"), "150.015", {}},
      {dinamico("150.00"), "150.01", {"O QR cobra R$ 150.00 e o boleto é de R$ 150.01."}},
      {dinamico("abc"), "150", {"Valor ilegível no QR: “abc”."}},
      {dinamico("1e2"), "100", {"Valor ilegível no QR: “1e2”."}},
      {estatico, "150.00", {MSG_ESTATICO}},
      {estatico, "9", {"O QR cobra R$ 150.00 e o boleto é de R$ 9.", MSG_ESTATICO}},
      {DINAMICO, "123.45", {}},  // sem valor no QR: nada a comparar
      {ESTATICO_BCB + "0", "1", {MSG_CRC}},
  };
  for (const auto& caso : casos) {
    const ConferenciaPix c =
        brcode::conferir_contra_boleto(caso.payload, Decimal::de_texto(caso.valor));
    EXPECT_EQ(c.problemas, caso.problemas) << caso.payload << " / " << caso.valor;
    EXPECT_EQ(c.ok, caso.problemas.empty());
  }
  const ConferenciaPix ilegivel = brcode::conferir_contra_boleto("lixo", Decimal::de_inteiro(1));
  EXPECT_FALSE(ilegivel.brcode.has_value());
  EXPECT_FALSE(brcode::para_json(ilegivel).contains("brcode"));
  const Json j = brcode::para_json(brcode::conferir_contra_boleto(dinamico("10.00"),
                                                                  Decimal::de_texto("10")));
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["brcode"]["url"], "pix.example.com/qr/v2/x1");
}

TEST(BrCode, LeituraIgualADoPacoteNpm) {
  const fs::path script = fs::path(QUELTA_FONTE) / "tests/core/boleto/juiz_pix.js";
  const fs::path modulos = fs::path(QUELTA_FONTE) / "tests/node_modules";
  int status = -1;
  const std::string saida = apoio::executar("node " + apoio::aspas_shell(script.string()) + " " +
                                                apoio::aspas_shell(modulos.string()) + " 400",
                                            &status);
  ASSERT_EQ(status, 0) << saida;
  std::istringstream linhas(saida);
  std::string linha;
  int lidos = 0;
  while (std::getline(linhas, linha)) {
    const auto esperado = nlohmann::json::parse(linha);
    const std::string payload = esperado["payload"];
    ASSERT_TRUE(esperado["valido"].get<bool>()) << payload;
    const BrCode b = brcode::ler(payload);
    EXPECT_EQ(b.chave, esperado.value("key", "")) << payload;
    EXPECT_EQ(b.url, esperado.value("url", "")) << payload;
    EXPECT_EQ(b.beneficiario, esperado["merchantName"]) << payload;
    EXPECT_EQ(b.cidade, esperado["merchantCity"]) << payload;
    EXPECT_EQ(b.valor, esperado.value("amount", "")) << payload;
    EXPECT_EQ(b.txid, esperado.value("txid", "")) << payload;
    // Cada caractere trocado é recusado pelo CRC (o pacote também o recusa).
    std::string alterado = payload;
    alterado[lidos % (payload.size() - 4)] ^= 0x01;
    EXPECT_FALSE(brcode::conferir_crc(alterado)) << alterado;
    ++lidos;
  }
  EXPECT_EQ(lidos, 400);
}

// Mutações de um payload válido, cada uma com o CRC refeito: o nosso veredito (lê e não tem
// problema de formato) é o do isValidPixPayload do pacote npm em cada caso. Além dele, o nosso
// recusa payloads acima de 512 caracteres, o limite do BR Code que o pacote não confere.
TEST(BrCode, ValidadeIgualADoPacoteNpm) {
  const std::string chave = campo("01", "123e4567-e12b-12d1-a456-426655440000");
  const std::string url = campo("25", "pix.example.com/qr/v2/1234");
  struct Partes {
    std::string formato = "01", conta, moeda = "986", pais = "BR", nome = "Fulano de Tal", cidade = "BRASILIA",
                extra = "";
  };
  auto montar = [](const Partes& p) {
    return com_crc(campo("00", p.formato) + campo("26", campo("00", "br.gov.bcb.pix") + p.conta) +
                   campo("52", "0000") + campo("53", p.moeda) + campo("58", p.pais) + campo("59", p.nome) +
                   campo("60", p.cidade) + p.extra + campo("62", campo("05", "***")));
  };
  const std::pair<const char*, Partes> casos[] = {
      {"válido com chave", {.conta = chave}},
      {"válido com URL", {.conta = url}},
      {"formato 02", {.formato = "02", .conta = chave}},
      {"moeda 840", {.conta = chave, .moeda = "840"}},
      {"país US", {.conta = chave, .pais = "US"}},
      {"nome vazio", {.conta = chave, .nome = ""}},
      {"cidade vazia", {.conta = chave, .cidade = ""}},
      {"chave e URL", {.conta = chave + url}},
      {"nem chave nem URL", {.conta = ""}},
      {"id de campo com letra", {.conta = chave, .extra = "A104abcd"}},
  };
  const fs::path entrada = fs::temp_directory_path() / ("quelta_pix_" + std::to_string(getpid()) + ".txt");
  {
    std::ofstream f(entrada);
    for (const auto& [nome, partes] : casos) f << montar(partes) << "\n";
  }
  int status = -1;
  const std::string saida = apoio::executar(
      "node " + apoio::aspas_shell((fs::path(QUELTA_FONTE) / "tests/core/boleto/juiz_pix_validade.js").string()) +
          " " + apoio::aspas_shell((fs::path(QUELTA_FONTE) / "tests/node_modules").string()) + " < " +
          apoio::aspas_shell(entrada.string()),
      &status);
  fs::remove(entrada);
  ASSERT_EQ(status, 0) << saida;
  std::istringstream linhas(saida);
  for (const auto& [nome, partes] : casos) {
    std::string juiz;
    ASSERT_TRUE(std::getline(linhas, juiz)) << nome;
    bool nosso = false;
    try {
      nosso = brcode::problemas_de_formato(brcode::ler(montar(partes))).empty();
    } catch (const BrCodeError&) {
    }
    EXPECT_EQ(nosso ? "true" : "false", juiz) << nome;
  }
  Partes longo{.conta = chave};
  for (int i = 0; i < 6; ++i) longo.extra += campo("80", campo("00", std::string(90, 'x')));
  EXPECT_EQ(erro_de_ler(montar(longo)), "O código Pix passa de 512 caracteres: não é um BR Code.");
  // Um payload enorme é recusado sem ser lido (a leitura dos campos não é linear).
  EXPECT_EQ(erro_de_ler(std::string(2'000'000, '0')), "O código Pix passa de 512 caracteres: não é um BR Code.");
}

}  // namespace
}  // namespace quelta::boleto
