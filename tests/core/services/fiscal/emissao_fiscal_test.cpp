// A emissão de ponta a ponta contra as bibliotecas simuladas: NF-e/NFC-e autorizada, recusada,
// denegada (também atrás do código do lote), sem resposta legível (completada pelo XML da nota),
// sem comunicação, consultada, cancelada e em PDF; NFS-e autorizada, recusada, em processamento,
// sem comunicação e cancelada; e o que fica gravado no registro e nos contadores depois de cada uma.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/comum/data_hora.hpp"
#include "core/services/fiscal/configuracao_fiscal.hpp"
#include "core/services/fiscal/emissao_fiscal.hpp"
#include "core/services/fiscal/fiscal_service.hpp"
#include "core/services/fiscal/nfe_documento.hpp"
#include "tests/apoio/cadastro_apoio.hpp"
#include "tests/apoio/certificado_a1.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quelta;
using database::Registro;
using nlohmann::json;

// Generates the certificate and is also stored as senha_certificado, so both uses must keep the
// same value; the last test stores a different one to force a failure.
const char* const SENHA = "Balcao-A1#77";

// Each test gets a company with a generated certificate, its own copy of the simulated libraries
// and counters at known values (100 for NF-e and NFC-e, 5 for RPS). The numbers expected in the
// tests are worked out from those starting points. Helpers take their own session through
// empresa() and commit, so a test asserts on what was stored and not on objects it still holds.
class Emissao : public cadastro_apoio::Banco {
 protected:
  void SetUp() override {
    Banco::SetUp();
    fs::path dlls = raiz / "acbr";
    fs::create_directories(dlls);
    // The libraries are copied because one test deletes this folder to simulate their absence;
    // pointing at the build folder would make it delete the build's own files.
    for (const char* dll : {"ACBrNFe64.dll", "ACBrNFSe64.dll"})
      fs::copy_file(fs::path(QUELTA_BUILD) / "lib" / "acbr" / dll, dlls / dll);
    // Environment variables belong to the whole process, so TearDown has to undo both of them.
    setenv("QUELTA_ACBR_DIR", dlls.c_str(), 1);
    cenario_ = raiz / "cenario.ini";
    // Only the path is set here. Until a test calls cenario() the file does not exist, and the
    // simulated library authorizes a valid note.
    setenv("QUELTA_ACBR_CENARIO", cenario_.c_str(), 1);
    fs::path a1 = raiz / "a1.pfx";
    // The CNPJ in the certificate name equals the company's CNPJ below; the cnpj_confere check in
    // the last test depends on that match.
    apoio::gerar_certificado_a1(a1, SENHA, "PADARIA ZIVOZO LTDA:11222333000181", 200);
    auto s = empresa();
    Registro e = s.novo("empresas");
    // Only the first element spells out std::pair: it fixes the list's element type, and the other
    // braces convert to it.
    for (auto [k, v] : {std::pair{"razao_social", "Padaria Zivozo Ltda"}, {"cnpj", "11222333000181"}, {"uf", "SP"},
                        {"codigo_ibge_municipio", "3550308"}, {"inscricao_municipal", "998877"},
                        {"csc", "CSC-SEGREDO-123"}, {"id_token", "000001"}, {"senha_certificado", SENHA}})
      e.definir(k, v);
    e.definir("caminho_certificado", a1.string());
    e.definir("nfce_65", Valor(true));
    e.definir("nfse_ativa", Valor(true));
    // NF-e and NFC-e start equal, so a test can show that authorizing one model leaves the other's
    // counter at 100.
    for (auto [k, v] : {std::pair{"proximo_numero_nfe", 100}, {"proximo_numero_nfce", 100}, {"proximo_numero_rps", 5}})
      e.definir(k, Valor(int64_t{v}));
    s.commit();
  }
  void TearDown() override {
    unsetenv("QUELTA_ACBR_DIR");
    unsetenv("QUELTA_ACBR_CENARIO");
    Banco::TearDown();
  }
  // Replaces the whole scenario, so nothing from the previous one lingers, and empty text brings
  // back the default authorization. The temporary stream closes at the end of the statement, so
  // the file is complete before the next library call.
  void cenario(const std::string& texto) { std::ofstream(cenario_, std::ios::binary | std::ios::trunc) << texto; }

  // Stores a note with one item whose amounts agree: 2 × 10 = 20, the same as both totals. The
  // number is text, which lets a test store invalid ones such as "12a"; status is not set here.
  int64_t nota(const std::string& numero, const std::string& modelo = "55", const char* cpf_cliente = nullptr) {
    auto s = empresa();
    Registro n = s.novo("notas_saida");
    n.definir("numero", numero);
    n.definir("modelo", modelo);
    n.definir("forma_pagamento", "Pix");
    n.definir("valor_produtos", Decimal::de_texto("20"));
    n.definir("valor_total", Decimal::de_texto("20"));
    if (cpf_cliente) {
      Registro c = s.novo("pessoas");
      c.definir("nome_razao_social", "Cliente");
      c.definir("cpf_cnpj", cpf_cliente);
      // The flush inserts the customer so that its id exists before the note refers to it; the one
      // further down does the same for the note and its item.
      s.flush();
      n.definir("cliente_id", Valor(c.id()));
    }
    s.flush();
    Registro i = s.novo("itens_nota_saida");
    i.definir("nota_saida_id", Valor(n.id()));
    i.definir("descricao", "Bolo de fubá");
    i.definir("quantidade", Decimal::de_texto("2"));
    i.definir("valor_unitario", Decimal::de_texto("10"));
    i.definir("valor_total", Decimal::de_texto("20"));
    s.commit();
    return n.id();
  }
  // Leaves rps_numero unset, because the RPS is reserved during transmission and the tests check
  // which one was taken.
  int64_t nfse() {
    auto s = empresa();
    Registro d = s.novo("nfse_documentos");
    d.definir("tomador_nome", "Maria Souza");
    d.definir("tomador_cpf_cnpj", "52998224725");
    d.definir("discriminacao", "Conserto de forno");
    d.definir("valor_servicos", Decimal::de_texto("300"));
    s.commit();
    return d.id();
  }
  // Reads through a new session to see the committed row. The result is dereferenced unchecked, so
  // the id must exist.
  Registro ler(const char* tabela, int64_t id) {
    auto s = empresa();
    return *s.obter(tabela, id);
  }
  int64_t contador(const char* coluna) {
    auto s = empresa();
    return fiscal::registro_empresa(s)->inteiro(coluna);
  }
  fs::path cenario_;
};

TEST_F(Emissao, NfceAutorizadaConsultadaCanceladaEmPdf) {
  int64_t id = nota("120", "65");
  auto s = empresa();
  json r = fiscal::transmitir(s, id);
  EXPECT_EQ(r["situacao"], "Autorizada") << r.dump();
  Registro n = ler("notas_saida", id);
  EXPECT_EQ(n.texto("status"), "Autorizada");
  EXPECT_TRUE(fiscal::nfe::chave_valida(n.texto("chave"))) << n.texto("chave");
  EXPECT_EQ(n.texto("chave"), r["chave"]);
  // In the access key the model follows the state (2 digits), year and month (4) and CNPJ (14),
  // hence position 20.
  EXPECT_EQ(n.texto("chave").substr(20, 2), "65");
  EXPECT_EQ(n.texto("protocolo"), r["protocolo"]);
  EXPECT_FALSE(n.texto("protocolo").empty());
  EXPECT_TRUE(n.instante("data_autorizacao").has_value());
  // NFC-e 120 com o contador em 100: o contador passa a 121; o da NF-e fica.
  EXPECT_EQ(contador("proximo_numero_nfce"), 121);
  EXPECT_EQ(contador("proximo_numero_nfe"), 100);
  // The second attempt is refused because of the status the first one stored.
  EXPECT_EQ(MENSAGEM_DE(fiscal::transmitir(s, id)), "Nota já está autorizada.");

  // A resposta da autorização se perdeu (a nota ficou recusada, o contador atrás): a consulta
  // acha a nota autorizada e o número dela deixa de ser oferecido.
  {
    // Only the status and the counter are put back. The access key stays, and the query needs it:
    // a note without one is refused.
    auto w = empresa();
    Registro perdida = *w.obter("notas_saida", id);
    perdida.definir("status", "Rejeitada");
    fiscal::registro_empresa(w)->definir("proximo_numero_nfce", Valor(int64_t{100}));
    w.commit();
  }
  EXPECT_EQ(fiscal::consultar(s, id)["situacao"], "Autorizada");
  EXPECT_EQ(ler("notas_saida", id).texto("status"), "Autorizada");
  EXPECT_EQ(contador("proximo_numero_nfce"), 121);
  std::string pdf = fiscal::pdf_documento(s, id);
  EXPECT_TRUE(fs::is_regular_file(pdf)) << pdf;
  std::array<char, 4096> b{};
  std::string texto;
  // pdftotext writes to standard output because of the "-". If the tool is not installed the text
  // stays empty and the search for the key below fails.
  FILE* f = popen(("pdftotext '" + pdf + "' - 2>/dev/null").c_str(), "r");
  while (size_t k = fread(b.data(), 1, b.size(), f)) texto.append(b.data(), k);
  pclose(f);
  EXPECT_NE(texto.find(n.texto("chave")), std::string::npos) << texto;

  // 14 caracteres depois de aparar: recusado sem falar com a SEFAZ.
  EXPECT_EQ(MENSAGEM_DE(fiscal::cancelar(s, id, "  erro no valor.  ")),
            "A justificativa do cancelamento exige ao menos 15 caracteres.");
  EXPECT_EQ(ler("notas_saida", id).texto("status"), "Autorizada");
  json c = fiscal::cancelar(s, id, "Cliente desistiu da compra");
  EXPECT_EQ(c["situacao"], "Cancelada") << c.dump();
  EXPECT_EQ(ler("notas_saida", id).texto("status"), "Cancelada");
  // The same justification was accepted a moment ago, so this refusal comes from the status alone.
  EXPECT_EQ(MENSAGEM_DE(fiscal::cancelar(s, id, "Cliente desistiu da compra")), "Só é possível cancelar uma nota autorizada.");
}

// The steps share one database and the NF-e counter builds up across them: 100 after the refusal,
// 151 after note 150 and 161 after note 160. Reordering them changes the expected values.
TEST_F(Emissao, RecusaDenegacaoNoLoteRespostaIlegivelESemComunicacao) {
  auto s = empresa();
  // Recusada pela SEFAZ (CPF do destinatário inválido): nada de contador.
  int64_t recusada = nota("101", "55", "11111111112");
  json r = fiscal::transmitir(s, recusada);
  EXPECT_EQ(r["situacao"], "Rejeitada");
  // A refusal stores the code in front of the message, while the denial below stores the message
  // alone.
  EXPECT_EQ(ler("notas_saida", recusada).texto("motivo_rejeicao"), "237 — Rejeição: CPF do destinatário inválido");
  EXPECT_EQ(contador("proximo_numero_nfe"), 100);

  // O lote (104) vem na frente do protocolo da nota denegada: vale o 110, e o número está gasto.
  cenario("[NFE_Enviar]\nlote = 1\ncstat = 110\nxmotivo = Uso Denegado: irregularidade fiscal do destinatario\n");
  int64_t denegada = nota("150");
  r = fiscal::transmitir(s, denegada);
  EXPECT_EQ(r["codigo"], 110);
  Registro d = ler("notas_saida", denegada);
  EXPECT_EQ(d.texto("status"), "Denegada");
  EXPECT_EQ(d.texto("motivo_rejeicao"), "Uso Denegado: irregularidade fiscal do destinatario");
  EXPECT_EQ(contador("proximo_numero_nfe"), 151);

  // Sem status na resposta: o XML de retorno da própria nota, gravado durante a chamada, decide.
  cenario("[NFE_Enviar]\nsem_status = 1\n");
  int64_t ilegivel = nota("160");
  r = fiscal::transmitir(s, ilegivel);
  EXPECT_EQ(r["situacao"], "Autorizada") << r.dump();
  // value() falls back to an empty string when the field is missing, so the test fails on the
  // expectation instead of throwing.
  EXPECT_NE(r.value("lido_do_xml", std::string()).find(fs::path("fiscal").string()), std::string::npos);
  EXPECT_EQ(ler("notas_saida", ilegivel).texto("status"), "Autorizada");
  EXPECT_EQ(contador("proximo_numero_nfe"), 161);

  // Sem comunicação: a nota fica como estava.
  cenario("[NFE_Enviar]\nretorno = -8\n");
  int64_t sem_rede = nota("170");
  std::string erro = MENSAGEM_DE(fiscal::transmitir(s, sem_rede));
  // rfind with position 0 tests the beginning of the message only, leaving the rest of the text
  // free.
  EXPECT_EQ(erro.rfind("Falha na transmissão: Enviar falhou (código -8)", 0), 0u) << erro;
  EXPECT_EQ(ler("notas_saida", sem_rede).texto("status"), "Rascunho");

  // A recusada vai de novo, e agora passa.
  cenario("");
  {
    auto w = empresa();
    Registro n = *w.obter("notas_saida", recusada);
    // Removing the customer takes the invalid CPF out of the note, which was the reason for the
    // refusal.
    n.definir("cliente_id", Valor());
    w.commit();
  }
  EXPECT_EQ(fiscal::transmitir(s, recusada)["situacao"], "Autorizada");
  // Authorization has to clear the reason left by the earlier refusal.
  EXPECT_EQ(ler("notas_saida", recusada).texto("motivo_rejeicao"), "");
}

TEST_F(Emissao, ConferenciasAntesDeEnviarEPreviaSemBiblioteca) {
  auto s = empresa();
  // Covers the limits of the rule: ten digits is one too many, a letter is not a digit, and empty
  // has none.
  for (const char* numero : {"1234567890", "12a", ""}) {
    int64_t id = nota(numero);
    EXPECT_EQ(MENSAGEM_DE(fiscal::transmitir(s, id)), "O número da nota precisa ter de 1 a 9 dígitos.") << numero;
    EXPECT_EQ(ler("notas_saida", id).texto("status"), "Rascunho");
  }
  {
    auto w = empresa();
    Registro n = w.novo("notas_saida");
    // The number is valid on purpose, so that the refusal is about the missing items and not about
    // the number.
    n.definir("numero", "5");
    w.commit();
    EXPECT_EQ(MENSAGEM_DE(fiscal::transmitir(s, n.id())), "A nota não possui itens.");
    EXPECT_EQ(MENSAGEM_DE(fiscal::consultar(s, n.id())), "A nota não tem chave de acesso — transmita primeiro.");
  }
  EXPECT_EQ(MENSAGEM_DE(fiscal::transmitir(s, 999)), "Nota não encontrada.");
  int64_t id = nota("7");
  // Note 7 passes the earlier checks, so with the folder gone the only obstacle left is the
  // library. The preview below still has to work without it.
  fs::remove_all(raiz / "acbr");
  EXPECT_EQ(MENSAGEM_DE(fiscal::transmitir(s, id)),
            "ACBrLib não encontrado em " + (raiz / "acbr").string() + ". Baixe o pacote NFe do Projeto ACBr e copie as DLLs para essa pasta.");
  std::string previa = fiscal::previa_documento(s, id);
  EXPECT_NE(previa.find("[Produto001]\ncProd = "), std::string::npos);
  // Code 17 comes from the "Pix" payment that nota() stores.
  EXPECT_NE(previa.find("tPag = 17\n"), std::string::npos);
  // The company's csc, stored in SetUp, must not show up in the preview text.
  EXPECT_EQ(previa.find("CSC-SEGREDO"), std::string::npos);
}

// The RPS counter runs through the whole test: two refusals use 5 and 6, and the document that
// fails to communicate reserves 7. Each block relies on the numbers used before it.
TEST_F(Emissao, NfseReservaDoRpsRecusaProcessamentoECancelamento) {
  auto s = empresa();
  int64_t id = nfse();
  // Recusada duas vezes: cada tentativa com um RPS novo.
  cenario("[NFSE_Emitir]\nSucesso = false\nCodigo = E160\nDescricao = Tomador inválido\n");
  EXPECT_EQ(fiscal::transmitir_nfse(s, id)["situacao"], "Rejeitada");
  EXPECT_EQ(ler("nfse_documentos", id).inteiro("rps_numero"), 5);
  EXPECT_EQ(ler("nfse_documentos", id).texto("motivo_rejeicao"), "E160 — Tomador inválido");
  fiscal::transmitir_nfse(s, id);
  EXPECT_EQ(ler("nfse_documentos", id).inteiro("rps_numero"), 6);
  EXPECT_EQ(contador("proximo_numero_rps"), 7);

  // Sem comunicação: fica com o RPS reservado, que a próxima tentativa usa.
  int64_t outra = nfse();
  cenario("[NFSE_Emitir]\nretorno = -8\n");
  EXPECT_EQ(MENSAGEM_DE(fiscal::transmitir_nfse(s, outra)).rfind("Falha na transmissão: ", 0), 0u);
  // The reservation survives the failed call, so it must be stored before the library answers.
  EXPECT_EQ(ler("nfse_documentos", outra).inteiro("rps_numero"), 7);
  cenario("");
  json r = fiscal::transmitir_nfse(s, outra);
  EXPECT_EQ(r["situacao"], "Autorizada") << r.dump();
  Registro a = ler("nfse_documentos", outra);
  EXPECT_EQ(a.texto("status"), "Autorizada");
  EXPECT_EQ(a.inteiro("rps_numero"), 7);
  EXPECT_EQ(a.inteiro("numero"), 7);
  EXPECT_FALSE(a.texto("codigo_verificacao").empty());
  EXPECT_FALSE(a.texto("protocolo").empty());
  // Reserving 7 had already moved the counter to 8; reusing it on the second attempt must not move
  // it again.
  EXPECT_EQ(contador("proximo_numero_rps"), 8);
  EXPECT_EQ(MENSAGEM_DE(fiscal::transmitir_nfse(s, outra)), "NFS-e já está autorizada.");

  // Ainda em processamento (ou sem resposta legível): não é recusa, o RPS fica; a consulta decide.
  for (const char* pendente : {"Situacao = Em processamento\n", "Sucesso = \nSituacao = \n"}) {
    // Names the current response in failure messages, since both cases go through the same
    // expectations.
    SCOPED_TRACE(pendente);
    int64_t p = nfse();
    cenario(std::string("[NFSE_Emitir]\n") + pendente);
    fiscal::transmitir_nfse(s, p);
    Registro e = ler("nfse_documentos", p);
    EXPECT_EQ(e.texto("status"), "EmProcessamento");
    int64_t rps = e.inteiro("rps_numero");
    // Back to the default scenario, so the query finds the document authorized with the RPS
    // already reserved.
    cenario("");
    EXPECT_EQ(fiscal::consultar_nfse(s, p)["situacao"], "Autorizada");
    e = ler("nfse_documentos", p);
    EXPECT_EQ(e.texto("status"), "Autorizada");
    EXPECT_EQ(e.inteiro("rps_numero"), rps);
    EXPECT_EQ(e.inteiro("numero"), rps);
  }

  // Cancelamento aceito com a situação vazia na resposta: cancelada.
  EXPECT_EQ(MENSAGEM_DE(fiscal::cancelar_nfse(s, outra, "   ")), "Informe o motivo do cancelamento.");
  cenario("[NFSE_Cancelar]\nSituacao = \n");
  fiscal::cancelar_nfse(s, outra, "Serviço não prestado");
  Registro c = ler("nfse_documentos", outra);
  EXPECT_EQ(c.texto("status"), "Cancelada");
  EXPECT_TRUE(c.instante("data_cancelamento").has_value());

  {
    auto w = empresa();
    Registro t = *w.obter("nfse_documentos", nfse());
    t.definir("operacao", "Tomado");
    w.commit();
    EXPECT_EQ(MENSAGEM_DE(fiscal::transmitir_nfse(s, t.id())), "Só é possível transmitir NFS-e prestadas.");
  }
  // This document was last refused with RPS 6, and the preview shows that number rather than the
  // next one from the counter.
  EXPECT_NE(fiscal::previa_documento_nfse(s, id).find("[IdentificacaoRps]\nNumero = 6\n"), std::string::npos);
}

// TMPDIR points to an empty folder of the test's own, so anything left behind by the certificate
// check can be seen there. One check succeeds and one fails on the password before the folder is
// examined.
TEST_F(Emissao, PastaProvisoriaDoCertificadoSomeEmTodoCaminho) {
  fs::path tmp = raiz / "tmp";
  fs::create_directories(tmp);
  const char* antes = getenv("TMPDIR");
  // Copied into a string because the pointer from getenv may stop being valid after setenv.
  std::string tmpdir_antes = antes ? antes : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  auto s = empresa();
  EXPECT_EQ(fiscal::testar_certificado(s)["cnpj_confere"], true);
  {
    auto w = empresa();
    fiscal::registro_empresa(w)->definir("senha_certificado", "errada");
    w.commit();
  }
  // A new session, so the check reads the password just committed and does not depend on what s
  // has already loaded.
  auto nova = empresa();
  EXPECT_NE(MENSAGEM_DE(fiscal::testar_certificado(nova)).find("confira a senha"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(tmp));
  // Restores the variable for the tests that follow in the same process; an empty original value
  // is treated as unset.
  if (tmpdir_antes.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", tmpdir_antes.c_str(), 1);
}

}  // namespace
