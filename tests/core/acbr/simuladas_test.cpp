// O comportamento das bibliotecas simuladas de que os fluxos fiscais e de impressão dependem,
// pela própria ponte: autorização com a chave de acesso da regra publicada, recusas, consulta,
// cancelamento, resposta sem status com o XML de retorno no disco, prévia em PDF (lida pelo
// pdftotext e conferida pelo qpdf), NFS-e e a impressora cuja porta é um arquivo.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/acbr/biblioteca.hpp"
#include "tests/apoio/certificado_a1.hpp"
#include "tests/apoio/pasta_dados.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quelta::acbr;
using nlohmann::json;

// Pins down the replies of the simulated libraries that the fiscal and printing flows rely on,
// calling them through the bridge. One configuration file serves the three modules and keeps their
// XML, PDF and printer output in a temporary folder. The tests are stories rather than separate
// checks: a note sent early in a session is remembered, and the later duplicate, query and
// cancellation get answers that depend on it. Steps therefore cannot be reordered freely. Fiscal
// refusals arrive as codes inside a normal reply, while misuse of the library arrives as an
// exception.
const char* const SENHA = "Cofre#A1-2026";

// A file that does not exist is read as an empty string, so a search for a tag in it fails as a
// normal assertion.
std::string ler(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream o;
  o << in.rdbuf();
  return o.str();
}

// Returns standard output; error output is included only if the command redirects it. The optional
// code is the raw status from pclose, not the exit code: success is 0, but an exit code of 1
// arrives as 256.
std::string saida_de(const std::string& comando, int* codigo = nullptr) {
  std::string r;
  FILE* f = popen(comando.c_str(), "r");
  std::array<char, 4096> b;
  while (size_t n = fread(b.data(), 1, b.size(), f)) r.append(b.data(), n);
  int rc = pclose(f);
  if (codigo) *codigo = rc;
  return r;
}

// Builds a note in which just the number and the two documents vary. Date, series and cNF are
// fixed, so the same number and CNPJ produce the same access key, which is how a duplicate is
// made. An empty CPF leaves the line out instead of writing an empty value.
std::string nota(const std::string& numero, const std::string& cnpj = "11222333000181", const std::string& cpf = "") {
  return "[Identificacao]\ncNF = 00000001\nmod = 55\nserie = 1\nnNF = " + numero +
         "\ndhEmi = 20/12/2026 10:00:00\ncMunFG = 3550308\ntpEmis = 1\n\n[Emitente]\nCNPJCPF = " + cnpj +
         "\nxNome = Loja Teste\nUF = SP\n\n[Destinatario]\nxNome = Cliente\n" + (cpf.empty() ? "" : "CPF = " + cpf + "\n") +
         "\n[Produto001]\ncProd = 1\n\n[Total]\nvNF = 10.00\n";
}

class Simuladas : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points straight at the build folder: these tests use the libraries as they are and need no
    // copies.
    setenv("QUELTA_ACBR_DIR", (fs::path(QUELTA_BUILD) / "lib" / "acbr").c_str(), 1);
    // Just the path is set. Until a test writes the file there is no scenario, and the libraries
    // decide the outcome from the note itself.
    setenv("QUELTA_ACBR_CENARIO", (tmp_.caminho() / "cenario.ini").c_str(), 1);
    xml_ = tmp_.caminho() / "xml";
    pdf_ = tmp_.caminho() / "pdf";
    fs::path pfx = tmp_.caminho() / "a1.pfx";
    apoio::gerar_certificado_a1(pfx, SENHA, "LOJA TESTE LTDA:11222333000181", 200);
    config_ = tmp_.caminho() / "config.ini";
    // The printer port is a plain file, which lets a test read back the bytes sent to the printer.
    std::ofstream(config_) << "[Principal]\nTipoResposta = 2\n\n[DFe]\nUF = SP\nArquivoPFX = " << pfx.string()
                           << "\nSalvarWS = 1\nPathSalvar = " << xml_.string() << "\n\n[NFe]\nAmbiente = 1\n"
                           << "PathSalvar = " << xml_.string() << "\n\n[NFSe]\nPathSalvar = " << xml_.string()
                           << "\n\n[DANFE]\nPathPDF = " << pdf_.string() << "\n\n[PosPrinter]\nPorta = "
                           << (tmp_.caminho() / "impressora.txt").string() << "\nTraduzirTags = 1\n";
  }
  void TearDown() override {
    unsetenv("QUELTA_ACBR_DIR");
    unsetenv("QUELTA_ACBR_CENARIO");
  }
  // Clearing comes first so that a note left from an earlier call is not sent along; the note must
  // then be signed and validated before it is transmitted. Returns just the "Envio" part of the
  // reply.
  json enviar(BibliotecaAcbr& nfe, const std::string& ini) {
    nfe.chamar("LimparLista");
    nfe.chamar("CarregarINI", {ini});
    nfe.chamar("Assinar");
    nfe.chamar("Validar");
    return json::parse(nfe.chamar_com_resposta("Enviar", {1, false, true, false}))["Envio"];
  }

  apoio::PastaTemporaria tmp_{"quelta_simuladas_"};
  fs::path config_, xml_, pdf_;
};

TEST_F(Simuladas, AutorizacaoRecusasConsultaECancelamento) {
  BibliotecaAcbr nfe("nfe", config_.string(), "", SENHA);
  EmUso uso(nfe);
  json a = enviar(nfe, nota("7"));
  // cUF 35, AAMM 2612, CNPJ, modelo 55, série 001, número 000000007, emissão 1, cNF 00000001, DV 1.
  const std::string chave = "35261211222333000181550010000000071000000011";
  EXPECT_EQ(a["cStat"], 100);
  // The last digit is a modulo 11 check: the first 43 digits, weighted 2 to 9 from the right and
  // starting over, add up to 340; 340 mod 11 is 10, and 11 - 10 gives 1.
  EXPECT_EQ(a["chNFe"], chave);
  EXPECT_FALSE(a["nProt"].get<std::string>().empty());

  // Number 7 again is a duplicate, 204. A CNPJ ending in 80 instead of 81 has a wrong check digit,
  // 207. The CPF 12345678900 should end in 09, hence 237.
  struct Caso {
    std::string ini;
    int cstat;
  };
  for (const Caso& c : {Caso{nota("7"), 204}, Caso{nota("8", "11222333000180"), 207},
                        Caso{nota("9", "11222333000181", "12345678900"), 237}})
    EXPECT_EQ(enviar(nfe, c.ini)["cStat"], c.cstat) << c.ini;

  auto consultar = [&](const std::string& k) {
    return json::parse(nfe.chamar_com_resposta("Consultar", {k, false}))["Consulta"]["cStat"].get<int>();
  };
  auto cancelar = [&](const std::string& k, const std::string& just, const std::string& cnpj) {
    return json::parse(nfe.chamar_com_resposta("Cancelar", {k, just, cnpj, 1}))["Cancelamento"]["cStat"].get<int>();
  };
  EXPECT_EQ(consultar(chave), 100);
  // Changing the final digit from 1 to 2 breaks the check digit, so the key is refused as
  // malformed before any search.
  EXPECT_EQ(consultar(chave.substr(0, 43) + "2"), 236);
  // This key is well formed, with check digit 3 for number 99, but no such note was sent, so the
  // answer is "not found" and not "malformed".
  EXPECT_EQ(consultar("35261211222333000181550010000000991000000013"), 217);
  const std::string justificativa = "Erro na digitação do valor";
  // The order matters: the two refusals, for a short reason and for a CNPJ that is not the
  // issuer's, must leave the note active so that the third attempt can succeed. The fourth finds
  // it already cancelled.
  EXPECT_EQ(cancelar(chave, "curta demais", "11222333000181"), 216);
  EXPECT_EQ(cancelar(chave, justificativa, "99888777000166"), 489);
  EXPECT_EQ(cancelar(chave, justificativa, "11222333000181"), 135);
  EXPECT_EQ(cancelar(chave, justificativa, "11222333000181"), 573);
  // The same query that gave 100 before the cancellation now gives 101.
  EXPECT_EQ(consultar(chave), 101);

  // Documento incompleto: Validar falha com o campo que falta; sem certificado não assina.
  nfe.chamar("LimparLista");
  // Loading accepts the incomplete note; the missing field is discovered when it is validated.
  nfe.chamar("CarregarINI", {"[Identificacao]\nmod = 55\n"});
  try {
    nfe.chamar("Validar");
    FAIL();
  } catch (const AcbrLibError& e) {
    EXPECT_STREQ(e.what(), "Validar falhou (código -1): Falha na validação dos dados da nota: Identificacao.serie não informado.");
  }
}

// O cenário escolhe o resultado; sem status na resposta, o XML de retorno no disco o tem.
TEST_F(Simuladas, CenarioRespostaSemStatusEPrevia) {
  // Each section steers the function it is named after, so the denial and the reply without status
  // can be set together.
  std::ofstream(tmp_.caminho() / "cenario.ini") << "[NFE_Enviar]\ncStat = 302\nxMotivo = Uso Denegado\n"
                                                   "[NFE_StatusServico]\nsem_status = 1\n";
  BibliotecaAcbr nfe("nfe", config_.string(), "", SENHA);
  EmUso uso(nfe);
  // A denial is still a successful call: nothing is thrown and the code has to be read from the
  // reply.
  json d = enviar(nfe, nota("11"));
  EXPECT_EQ(d["cStat"], 302);
  EXPECT_EQ(d["xMotivo"], "Uso Denegado");
  json st = json::parse(nfe.chamar_com_resposta("StatusServico"))["Status"];
  EXPECT_FALSE(st.contains("cStat"));
  // What the reply leaves out can be recovered from here: the saved XML has the 107 that the JSON
  // lacks.
  EXPECT_NE(ler(xml_ / "status-sta.xml").find("<cStat>107</cStat>"), std::string::npos);
  EXPECT_NE(ler(xml_ / "1-pro-rec.xml").find("<cStat>302</cStat>"), std::string::npos);
  EXPECT_TRUE(fs::exists(xml_ / "1-ped-rec.xml"));

  // Takes the forced denial away before note 12 is sent.
  fs::remove(tmp_.caminho() / "cenario.ini");
  const std::string chave = enviar(nfe, nota("12"))["chNFe"];
  nfe.chamar("LimparLista");
  // The simulated library takes the access key here and finds the note sent above by it.
  nfe.chamar("CarregarXML", {chave});
  nfe.chamar("ImprimirPDF");
  const fs::path pdf = pdf_ / (chave + "-nfe.pdf");
  int rc = 0;
  // qpdf exits with 0 only when it finds neither errors nor warnings. Its messages are folded into
  // the discarded output.
  saida_de("qpdf --check '" + pdf.string() + "' 2>&1", &rc);
  EXPECT_EQ(rc, 0);
  // The final dash makes pdftotext write to standard output instead of creating a file.
  const std::string texto = saida_de("pdftotext '" + pdf.string() + "' -");
  EXPECT_NE(texto.find("DANFE (simulado)"), std::string::npos) << texto;
  EXPECT_NE(texto.find(chave), std::string::npos) << texto;
}

TEST_F(Simuladas, NfseEmitidaConsultadaECancelada) {
  BibliotecaAcbr nfse("nfse", config_.string(), "", SENHA);
  EmUso uso(nfse);
  nfse.chamar("LimparLista");
  try {
    // Here the missing field is already refused on loading, unlike the NF-e, where validation
    // reports it.
    nfse.chamar("CarregarINI", {"[Prestador]\nCNPJCPF = 11222333000181\n"});
    FAIL();
  } catch (const AcbrLibError& e) {
    EXPECT_EQ(e.mensagem(), "Campo obrigatório ausente: IdentificacaoRps.Numero");
  }
  const std::string rps = "[IdentificacaoRps]\nNumero = 41\nSerie = 1\n\n[Prestador]\nCNPJCPF = 11222333000181\n";
  // The NFS-e sequence has no separate signing or validation step: clear, load and issue.
  auto emitir = [&](const std::string& ini) {
    nfse.chamar("LimparLista");
    nfse.chamar("CarregarINI", {ini});
    return json::parse(nfse.chamar_com_resposta("Emitir", {"1", 0, false}))["Envio"];
  };
  json e = emitir(rps);
  EXPECT_EQ(e["Sucesso"], true);
  EXPECT_EQ(e["NumeroNota"], "41");
  // The same RPS a second time is refused, and the refusal comes as an error entry in the reply,
  // not as an exception.
  EXPECT_EQ(emitir(rps)["Erro1"]["Codigo"], "E10");
  EXPECT_EQ(emitir("[IdentificacaoRps]\nNumero = 42\n\n[Prestador]\nCNPJCPF = 11222333000180\n")["Erro1"]["Codigo"], "E160");
  json c = json::parse(nfse.chamar_com_resposta("ConsultarNFSePorRps", {"41", "1", "1", ""}))["ConsultaNFSe"];
  EXPECT_EQ(c["Situacao"], "Autorizada");
  // Uses the protocol returned by the first issue, so that reply has to be kept.
  json s = json::parse(nfse.chamar_com_resposta("ConsultarSituacao", {e["Protocolo"].get<std::string>(), "1"}));
  EXPECT_EQ(s["ConsultaSituacao"]["Situacao"], "Concluida");
  json k = json::parse(nfse.chamar_com_resposta(
      "Cancelar", {"[NFSeCancelamento]\nNumeroNFSe = 41\nMotivoCancelamento = Serviço não prestado\n"}))["Cancelamento"];
  EXPECT_EQ(k["Situacao"], "Cancelada");
  // Repeats the earlier query with the same arguments, to show that the cancellation changed the
  // stored state.
  c = json::parse(nfse.chamar_com_resposta("ConsultarNFSePorRps", {"41", "1", "1", ""}))["ConsultaNFSe"];
  EXPECT_EQ(c["Situacao"], "Cancelada");
}

TEST_F(Simuladas, ImpressoraComPortaArquivo) {
  BibliotecaAcbr pos("posprinter", config_.string());
  {
    EmUso uso(pos);
    pos.chamar("Ativar");
    pos.chamar("Imprimir", {"<n>CUPOM</n> 1", true, true, true, 2});
    pos.chamar("AbrirGaveta");
    pos.chamar("Desativar");
  }
  // The tags are gone and the last argument, 2, printed the text twice. The explicit length, 8 + 8
  // + 5 = 21, is needed because the drawer command contains a zero byte, at which a plain string
  // constructor would stop.
  EXPECT_EQ(ler(tmp_.caminho() / "impressora.txt"), std::string("CUPOM 1\nCUPOM 1\n\x1Bp\x00\x19\xFA", 21));

  std::ofstream(tmp_.caminho() / "cenario.ini") << "[POS_AcharPortas]\nportas = COM1|USB001|\n";
  // Appends a second section with the same name. The later port is the one that takes effect, as
  // the error message below shows.
  std::ofstream(config_, std::ios::app) << "\n[PosPrinter]\nPorta = /nao/existe/COM3\n";
  BibliotecaAcbr desligada("posprinter", config_.string());
  // The session opens even though the port cannot be used; the port is tried when the printer is
  // activated.
  EmUso uso(desligada);
  EXPECT_EQ(desligada.chamar_com_resposta("AcharPortas"), "COM1|USB001|");
  try {
    desligada.chamar("Ativar");
    FAIL();
  } catch (const AcbrLibError& e) {
    EXPECT_EQ(e.mensagem(), "Não foi possível abrir a porta /nao/existe/COM3");
  }
}

}  // namespace
