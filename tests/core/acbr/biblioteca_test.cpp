// A ponte com as bibliotecas nativas, sobre as bibliotecas simuladas de verdade (dlopen) copiadas
// para uma pasta provisória: as funções exportadas, a carga e as suas falhas, o protocolo do
// buffer de resposta, os erros da biblioteca, os segredos e o estado do processo.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "core/acbr/biblioteca.hpp"
#include "tests/apoio/certificado_a1.hpp"
#include "tests/apoio/pasta_dados.hpp"
#include "plataforma/processo.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quelta::acbr;

// Exercises the bridge class BibliotecaAcbr against simulated libraries that are really loaded
// from disk. The base fixture gives a test its own library folder, call log and scenario file, and
// makes them known to the bridge and the libraries through environment variables. A test copies in
// the libraries it needs, writes a scenario to steer the replies, works inside an EmUso scope and
// then counts functions in the log. The derived fixture adds a generated certificate and a
// configuration file pointing to it. Environment variables belong to the whole process, so the
// tests must not run in parallel threads.
const fs::path SIMULADAS = fs::path(QUELTA_BUILD) / "lib" / "acbr";

// Reads raw bytes, with no line-ending translation. A file that does not exist gives an empty
// string instead of an error, which lets the log be read before anything was written to it.
std::string ler(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream o;
  o << in.rdbuf();
  return o.str();
}

// Collects standard output until fread returns 0. The exit status is dropped, so a command that
// fails shows up as missing output: without nm, the exported set is empty and the comparison with
// the expected one fails.
std::string executar(const std::string& comando) {
  std::string saida;
  FILE* f = popen(comando.c_str(), "r");
  if (!f) return saida;
  std::array<char, 4096> b;
  while (size_t n = fread(b.data(), 1, b.size(), f)) saida.append(b.data(), n);
  pclose(f);
  return saida;
}

class Biblioteca : public ::testing::Test {
 protected:
  void SetUp() override {
    dlls_ = pasta_.caminho() / "acbr";
    fs::create_directories(dlls_);
    // setenv copies the value, so the temporary strings built in the next two calls may die at the
    // end of their statements.
    setenv("QUELTA_ACBR_DIR", dlls_.c_str(), 1);
    setenv("QUELTA_ACBR_DIARIO", (pasta_.caminho() / "diario.txt").c_str(), 1);
    setenv("QUELTA_ACBR_CENARIO", (pasta_.caminho() / "cenario.ini").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUELTA_ACBR_DIR");
    unsetenv("QUELTA_ACBR_DIARIO");
    unsetenv("QUELTA_ACBR_CENARIO");
    // The dump test installs a lambda that refers to its own local variables. Clearing it here
    // keeps a later test from calling into a stack frame that is gone.
    definir_gerador_despejo(nullptr);
  }
  void copiar(const char* dll) { fs::copy_file(SIMULADAS / dll, dlls_ / dll, fs::copy_options::overwrite_existing); }
  // Replaces the whole scenario. The temporary stream is closed at the end of the statement, so
  // the text is on disk before the next call to the library.
  void cenario(const std::string& texto) { std::ofstream(pasta_.caminho() / "cenario.ini") << texto; }
  std::string diario() { return ler(pasta_.caminho() / "diario.txt"); }
  // Counts log lines whose first tab-separated field is exactly the given name. Requiring the tab,
  // or the bare name for a call without arguments, keeps a longer name with the same beginning out
  // of the count. With no log the result is 0.
  int chamadas(const std::string& funcao) {
    std::istringstream in(diario());
    int n = 0;
    for (std::string l; std::getline(in, l);) n += l.rfind(funcao + "\t", 0) == 0 || l == funcao;
    return n;
  }
  fs::path configuracao(const std::string& texto) {
    fs::path p = pasta_.caminho() / "config.ini";
    std::ofstream(p) << texto;
    return p;
  }

  apoio::PastaTemporaria pasta_{"quelta_acbr_"};
  fs::path dlls_;
};

// Cada biblioteca simulada exporta exatamente as funções que a ponte chama, nem uma a mais.
TEST_F(Biblioteca, AsSimuladasExportamExatamenteAsFuncoesUsadas) {
  for (const auto& m : MODULOS) {
    // The expected set is the pair that opens and closes a session plus the table entries that
    // either name no module, and so belong to all of them, or name this one.
    std::set<std::string> esperadas = {std::string(m.prefixo) + "_Inicializar", std::string(m.prefixo) + "_Finalizar"};
    for (const auto& f : FUNCOES)
      if (f.modulo.empty() || f.modulo == m.chave) esperadas.insert(std::string(m.prefixo) + "_" + std::string(f.nome));
    // nm -D reads the dynamic symbol table, the one dlsym searches, and --defined-only leaves out
    // what the library merely imports.
    std::istringstream saida(executar("nm -D --defined-only " + (SIMULADAS / std::string(m.dll64)).string()));
    std::set<std::string> exportadas;
    for (std::string linha; std::getline(saida, linha);) {
      // The name is the last field: from "0000000000001139 T NFE_Enviar" this takes "NFE_Enviar".
      // The test for " T " then keeps global functions and drops data and weak symbols.
      std::string nome = linha.substr(linha.rfind(' ') + 1);
      if (linha.find(" T ") != std::string::npos) exportadas.insert(nome);
    }
    // Comparing sets fails both on a missing function and on an extra one.
    EXPECT_EQ(exportadas, esperadas) << m.dll64;
  }
}

TEST_F(Biblioteca, PastaDasDllsEResumoDaInstalacao) {
  // An empty variable counts as not set: the folder falls back to lib/acbr beside the executable.
  setenv("QUELTA_ACBR_DIR", "", 1);
  EXPECT_EQ(diretorio_acbr(), quelta::plataforma::pasta_do_executavel() / "lib" / "acbr");
  setenv("QUELTA_ACBR_DIR", dlls_.c_str(), 1);
  EXPECT_THROW(caminho_dll("fiscal"), AcbrIndisponivelError);
  try {
    // An unknown module key is refused by the constructor itself, before any attempt to open.
    BibliotecaAcbr b("cte");
    FAIL();
  } catch (const AcbrIndisponivelError& e) {
    EXPECT_STREQ(e.what(), "Módulo desconhecido: cte");
  }

  // With one library out of four in place, the summary must say that something is present and yet
  // not complete.
  copiar("ACBrNFe64.dll");
  nlohmann::json d = diagnostico();
  EXPECT_EQ(d["diretorio"], dlls_.string());
  EXPECT_EQ(d["diretorio_existe"], true);
  EXPECT_EQ(d["arquitetura"], "64 bits");
  EXPECT_EQ(d["completo"], false);
  EXPECT_EQ(d["algum_presente"], true);
  ASSERT_EQ(d["modulos"].size(), 4u);
  // The modules must come in this order, because the checks below address them by position.
  const char* ordem[] = {"nfe", "nfse", "boleto", "posprinter"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(d["modulos"][i]["chave"], ordem[i]);
  // Size in units of 1048576 bytes, rounded to one decimal: 300000 bytes give 0.286, times 10 is
  // 2.86, rounded 3, so 0.3.
  double mb = std::round(fs::file_size(dlls_ / "ACBrNFe64.dll") / 1048576.0 * 10) / 10;
  EXPECT_EQ(d["modulos"][0]["presente"], true);
  EXPECT_DOUBLE_EQ(d["modulos"][0]["tamanho_mb"].get<double>(), mb);
  EXPECT_EQ(d["modulos"][1]["presente"], false);
  EXPECT_EQ(d["modulos"][1]["tamanho_mb"], 0);

  // Processo de 32 bits: os nomes de 32 bits, que aqui não existem.
  nlohmann::json d32 = detail::diagnostico(32);
  EXPECT_EQ(d32["arquitetura"], "32 bits");
  EXPECT_EQ(d32["modulos"][0]["arquivo"], "ACBrNFe32.dll");
  // The 64-bit file copied above does not count here, since presence is looked up by the 32-bit
  // names.
  EXPECT_EQ(d32["algum_presente"], false);
}

// Carga da pasta provisória; DLL que falta e arquivo que não é biblioteca, com as mensagens ao usuário.
TEST_F(Biblioteca, CargaEFalhasDeCarga) {
  copiar("ACBrNFe64.dll");
  {
    BibliotecaAcbr nfe("nfe");
    // EmUso opens the session, and leaving this block ends it. That is why the log is checked
    // after the block, where both the opening and the closing must appear once.
    EmUso uso(nfe);
    EXPECT_TRUE(nfe.aberta());
    EXPECT_EQ(nfe.versao(), "1.0.0.0-simulado");
  }
  EXPECT_EQ(chamadas("NFE_Inicializar"), 1);
  EXPECT_EQ(chamadas("NFE_Finalizar"), 1);

  BibliotecaAcbr nfse("nfse");
  try {
    nfse.abrir();
    FAIL();
  } catch (const AcbrIndisponivelError& e) {
    EXPECT_EQ(std::string(e.what()), "ACBrNFSe64.dll não encontrada em " + dlls_.string() +
                                         ". Baixe o ACBrLib do Projeto ACBr e copie as DLLs para essa pasta.");
  }
  // The file has the right name, so it passes the existence check and fails in the loader, which
  // is a different message from the one above.
  std::ofstream(dlls_ / "ACBrPosPrinter64.dll") << "isto não é uma biblioteca";
  BibliotecaAcbr pos("posprinter");
  try {
    pos.abrir();
    FAIL();
  } catch (const AcbrIndisponivelError& e) {
    std::string m = e.what();
    // The loader's own text follows this prefix and varies with the system, so the test checks the
    // beginning and two fixed words instead of the whole message.
    EXPECT_EQ(m.rfind("Falha ao carregar ACBrPosPrinter64.dll: ", 0), 0u) << m;
    EXPECT_NE(m.find("arquitetura"), std::string::npos) << m;
    EXPECT_NE(m.find("redistribuível"), std::string::npos) << m;
  }
  EXPECT_FALSE(pos.aberta());
}

// Nota mínima que o módulo simulado aceita (emitente de CNPJ válido).
const char* const NOTA = R"([Identificacao]
cNF = 00000001
mod = 55
serie = 1
nNF = 7
dhEmi = 20/12/2026 10:00:00
cMunFG = 3550308
tpEmis = 1

[Emitente]
CNPJCPF = 11222333000181
xNome = Loja Teste
UF = SP

[Produto001]
cProd = 1

[Total]
vNF = 10.00
)";

class ComCertificado : public Biblioteca {
 protected:
  void SetUp() override {
    // The base must run first: it creates the folder that copiar writes to.
    Biblioteca::SetUp();
    copiar("ACBrNFe64.dll");
    pfx_ = pasta_.caminho() / "a1.pfx";
    apoio::gerar_certificado_a1(pfx_, SENHA, "LOJA TESTE LTDA:11222333000181", 200);
    // The configuration names the certificate but not its password, which tests hand to the
    // constructor when they need it.
    config_ = configuracao("[Principal]\nTipoResposta = 2\n\n[DFe]\nArquivoPFX = " + pfx_.string() +
                           "\nPathSalvar = " + (pasta_.caminho() / "xml").string() + "\n");
  }
  static constexpr const char* SENHA = "Cofre#A1-2026";
  fs::path pfx_, config_;
};

// Respostas em torno do buffer de 8192 bytes. Uma resposta de leitura maior é pedida de novo
// com o buffer do tamanho certo; uma transmissão nunca se repete (a resposta inteira vem da
// última mensagem). A de 8192 bytes não cabe com o NUL: também é buscada inteira.
TEST_F(ComCertificado, ProtocoloDoBufferDeResposta) {
  struct Caso {
    int tamanho;
    int chamadas_status;
  };
  // Gives the rounds the note numbers 1 to 4, so that no round sends a note an earlier one already
  // sent.
  int numero = 0;
  // With the closing NUL, 300 and 8191 bytes fit in 8192, so one call is enough. 8192 bytes would
  // need 8193 and 20000 need 20001, so those reads take two calls.
  for (Caso c : {Caso{300, 1}, Caso{8191, 1}, Caso{8192, 2}, Caso{20000, 2}}) {
    SCOPED_TRACE(c.tamanho);
    // Starts the log afresh, otherwise the counts would include the calls of earlier rounds.
    fs::remove(pasta_.caminho() / "diario.txt");
    cenario("[NFE_StatusServico]\ntamanho = " + std::to_string(c.tamanho) + "\n[NFE_Enviar]\ntamanho = " +
            std::to_string(c.tamanho) + "\n");
    BibliotecaAcbr nfe("nfe", config_.string(), "", SENHA);
    EmUso uso(nfe);
    std::string status = nfe.chamar_com_resposta("StatusServico");
    EXPECT_EQ(status.size(), static_cast<size_t>(c.tamanho));
    // A reply cut short and padded could still have the right length; parsing it shows that the
    // content is whole.
    EXPECT_EQ(nlohmann::json::parse(status)["Status"]["cStat"], 107);
    EXPECT_EQ(chamadas("NFE_StatusServico"), c.chamadas_status);

    std::string nota = NOTA;
    // Swaps the 7 characters "nNF = 7" in a copy of the note. If the text were not found, replace
    // would throw, so this line depends on the wording of the constant.
    nota.replace(nota.find("nNF = 7"), 7, "nNF = " + std::to_string(++numero));
    nfe.chamar("LimparLista");
    nfe.chamar("CarregarINI", {nota});
    nfe.chamar("Assinar");
    nfe.chamar("Validar");
    std::string envio = nfe.chamar_com_resposta("Enviar", {1, false, true, false});
    EXPECT_EQ(envio.size(), static_cast<size_t>(c.tamanho));
    nlohmann::json j = nlohmann::json::parse(envio);
    EXPECT_EQ(j["Envio"]["cStat"], 100);
    EXPECT_EQ(j["Envio"]["chNFe"].get<std::string>().size(), 44u);
    // Must stay at 1 even for 20000 bytes: a second call would transmit the note again.
    EXPECT_EQ(chamadas("NFE_Enviar"), 1);
  }
}

TEST_F(ComCertificado, RespostaDe32MiBERecusadaSemSegundaChamada) {
  // 33554432 is 32 x 1024 x 1024. The library announces this size in its first reply, and the
  // bridge must give up there instead of allocating the buffer and asking again.
  cenario("[NFE_StatusServico]\ntamanho = 33554432\n");
  BibliotecaAcbr nfe("nfe", config_.string());
  EmUso uso(nfe);
  try {
    nfe.chamar_com_resposta("StatusServico");
    FAIL();
  } catch (const AcbrLibError& e) {
    EXPECT_STREQ(e.what(), "StatusServico falhou (código -1): resposta absurdamente grande (33554432 bytes)");
  }
  EXPECT_EQ(chamadas("NFE_StatusServico"), 1);
}

// O código de falha e a mensagem da biblioteca; sem mensagem o texto termina no parêntese.
TEST_F(ComCertificado, FalhasDaBiblioteca) {
  struct Caso {
    std::string cenario;
    std::string esperado;
  };
  for (const Caso& c : {Caso{"retorno = -10\nmensagem = Lote rejeitado pela SEFAZ", "Enviar falhou (código -10): Lote rejeitado pela SEFAZ"},
                        Caso{"retorno = -10", "Enviar falhou (código -10)"}}) {
    cenario("[NFE_Enviar]\n" + c.cenario + "\n");
    BibliotecaAcbr nfe("nfe", config_.string());
    EmUso uso(nfe);
    try {
      nfe.chamar_com_resposta("Enviar", {1, false, true, false});
      FAIL();
    } catch (const AcbrLibError& e) {
      EXPECT_EQ(e.what(), c.esperado);
      // The exception carries the method name without the module prefix, and the code as a
      // separate value, so callers need not parse the text.
      EXPECT_EQ(e.metodo(), "Enviar");
      EXPECT_EQ(e.codigo(), -10);
    }
  }
  // Inicializar que falha (arquivo de configuração que não existe) deixa a sessão fechada.
  BibliotecaAcbr sem_arquivo("nfe", (pasta_.caminho() / "nao_existe.ini").string());
  try {
    sem_arquivo.abrir();
    FAIL();
  } catch (const AcbrLibError& e) {
    EXPECT_STREQ(e.what(), "Inicializar falhou (código -5): não foi possível inicializar a biblioteca");
  }
  EXPECT_FALSE(sem_arquivo.aberta());
  EXPECT_EQ(sem_arquivo.ultimo_retorno(), "");

  // The same object gives two different errors: while closed, any call is refused for lack of a
  // session; once EmUso has opened it, an unknown name fails in the lookup of the function.
  BibliotecaAcbr fechada("nfe");
  try {
    fechada.chamar("LimparLista");
    FAIL();
  } catch (const AcbrIndisponivelError& e) {
    EXPECT_STREQ(e.what(), "Biblioteca não inicializada.");
  }
  EmUso uso(fechada);
  try {
    fechada.chamar("Inexistente");
    FAIL();
  } catch (const AcbrIndisponivelError& e) {
    EXPECT_STREQ(e.what(), "A função NFE_Inexistente não existe nesta versão da biblioteca.");
  }
}

// A senha chega à biblioteca (o certificado abre) e não aparece em lugar nenhum que fique.
TEST_F(ComCertificado, SenhaDoCertificadoSoNaSessao) {
  {
    BibliotecaAcbr nfe("nfe", config_.string(), "", SENHA);
    EmUso uso(nfe);
    std::string linha = nfe.chamar_com_resposta("ObterCertificados");
    // Whatever precedes the first bar is ignored. The date is taken from the reply itself, 10
    // characters after the 7 of "000181|", so its place and length are checked but not its value.
    EXPECT_EQ(linha.substr(linha.find('|')), "|LOJA TESTE LTDA|11222333000181|" +
                                                 linha.substr(linha.find("000181|") + 7, 10) + "|AC TESTE QUELTA");
    nfe.gravar_valor("NFe", "CSC", "CSC-SECRETO-123");
    nfe.gravar_config((pasta_.caminho() / "gravado.ini").string());
    // The password was given to the session, yet reading it back through the bridge yields an
    // empty value.
    EXPECT_EQ(nfe.ler_valor("DFe", "Senha"), "");
  }
  std::string d = diario();
  // Shows that the password did reach the library through a configuration call, with its value
  // masked in the log.
  EXPECT_NE(d.find("NFE_ConfigGravarValor\tDFe\tSenha\t***"), std::string::npos) << d;
  for (const std::string& arquivo : {d, ler(pasta_.caminho() / "gravado.ini"), ler(config_)}) {
    EXPECT_EQ(arquivo.find(SENHA), std::string::npos);
    EXPECT_EQ(arquivo.find("CSC-SECRETO-123"), std::string::npos);
  }

  BibliotecaAcbr errada("nfe", config_.string(), "", "outra senha");
  // Opening succeeds even with the wrong password; the failure comes with the first call that
  // needs the certificate, so the scope can stay outside the try.
  EmUso uso(errada);
  try {
    errada.chamar_com_resposta("ObterCertificados");
    FAIL();
  } catch (const AcbrLibError& e) {
    EXPECT_NE(std::string(e.what()).find("senha inválida"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("outra senha"), std::string::npos);
  }
}

// A pasta entra no PATH uma vez só, também com outra grafia (caixa, espaços) já presente.
TEST_F(Biblioteca, PastaEntraNoPathUmaVez) {
  copiar("ACBrNFe64.dll");
  // Kept as a copy, because the pointer from getenv may stop being valid once PATH is changed.
  const std::string antes = getenv("PATH") ? getenv("PATH") : "";
  for (int i = 0; i < 2; ++i) {
    BibliotecaAcbr nfe("nfe");
    EmUso uso(nfe);
  }
  std::string path = getenv("PATH");
  // Two sessions were opened, but the folder stands once, in front of the former value.
  EXPECT_EQ(path, dlls_.string() + ":" + antes);
  setenv("PATH", antes.c_str(), 1);
  std::string maiusculas = dlls_.string();
  for (char& c : maiusculas) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  setenv("PATH", ("/usr/bin: " + maiusculas + " ").c_str(), 1);
  // The upper-case spelling, padded with spaces, is not accepted as this folder: the expected
  // answer is false.
  EXPECT_FALSE(detail::pasta_no_path(dlls_));
  // The fixture does not restore PATH, so the test has to do it for those that follow.
  setenv("PATH", antes.c_str(), 1);
}

// O gerador de despejos fica desligado enquanto houver alguma chamada em curso, mesmo quando
// uma chamada curta termina no meio de uma longa em outra thread.
TEST_F(Biblioteca, GeradorDeDespejoDesligadoDuranteChamadasSobrepostas) {
  copiar("ACBrNFe64.dll");
  // Atomic because the callback runs on whichever thread makes the call, while the main thread
  // reads the values.
  std::atomic<bool> ligado{true};
  std::atomic<int> alternancias{0};
  definir_gerador_despejo([&](bool l) {
    ligado = l;
    ++alternancias;
  });
  cenario("[NFE_StatusServico]\nespera_ms = 400\n");
  BibliotecaAcbr longa("nfe"), curta("nfe");
  EmUso u1(longa), u2(curta);
  // Opening the two sessions may already have switched the generator, so counting starts here.
  alternancias = 0;
  std::thread t([&] { longa.chamar_com_resposta("StatusServico"); });
  // Puts the short call about 100 ms into a call that lasts 400 ms, leaving some 300 ms of margin
  // for it to finish first.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  curta.versao();
  EXPECT_FALSE(ligado) << "a chamada curta religou o gerador no meio da longa";
  // The generator is switched back on by the thread as its call ends, so the final state can be
  // read only after the join.
  t.join();
  EXPECT_TRUE(ligado);
  // One switch off when the long call begins and one on when it ends; the short call in between
  // must add none.
  EXPECT_EQ(alternancias, 2);
}

}  // namespace
