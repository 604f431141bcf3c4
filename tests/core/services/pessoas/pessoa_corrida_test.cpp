// A verificação de CPF/CNPJ duplicado com dois processos gravando no mesmo arquivo ao mesmo
// tempo (este programa e o ponto de venda, ou duas janelas abertas): cada um é um quelta-console
// que cadastra pela ponte, e cada documento é mandado aos dois juntos. Cada documento tem de
// ficar gravado uma vez só; o perdedor recebe a recusa de duplicidade, nunca erro de trava.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/database/database.hpp"
#include "tests/apoio/cadastro_apoio.hpp"
#include "tests/apoio/processo.hpp"

namespace {

using Json = nlohmann::json;
namespace database = quelta::database;
namespace fs = std::filesystem;

const fs::path CONSOLE = fs::path(QUELTA_BUILD) / "quelta-console";
const char* const SENHA = "Corrida#2026";
const char* const SENHA_TROCADA = "Corrida#2026-b";

// Um quelta-console que lê as chamadas de um FIFO e responde por um pipe: o teste manda a
// mesma chamada aos dois consoles e espera as duas respostas antes da próxima, para que cada
// documento seja de fato disputado pelos dois ao mesmo tempo.
class Console {
 public:
  Console(const fs::path& raiz, const std::string& nome) : fifo_(raiz / (nome + ".fifo")) {
    if (mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo falhou");
    saida_ = popen(("LOCALAPPDATA=" + apoio::aspas_shell(raiz.string()) + " QUELTA_SENHA_INICIAL=" + SENHA + " " +
                    apoio::aspas_shell(CONSOLE.string()) + " < " + apoio::aspas_shell(fifo_.string()) + " 2>&1")
                       .c_str(),
                   "r");
    if (!saida_) throw std::runtime_error("popen falhou");
    // Espera o console abrir o outro lado. O descritor não pode passar aos processos abertos
    // depois (o outro console): com ele aberto lá, este nunca veria o fim da entrada.
    entrada_ = open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
  }
  ~Console() { terminar(); }
  void mandar(const std::string& linha) {
    const std::string l = linha + "\n";
    for (size_t feito = 0; entrada_ >= 0 && feito < l.size();) {
      const ssize_t n = write(entrada_, l.data() + feito, l.size() - feito);
      if (n <= 0) break;
      feito += static_cast<size_t>(n);
    }
  }
  // A próxima resposta (uma linha JSON; o que não for JSON volta em "saida").
  Json resposta() {
    std::string l;
    char bloco[4096];
    while (l.empty() || l.back() != '\n') {
      if (!fgets(bloco, sizeof bloco, saida_)) break;
      l += bloco;
    }
    Json j = Json::parse(l, nullptr, false);
    return j.is_discarded() ? Json{{"saida", l}} : j;
  }
  // Fecha a entrada e devolve o código de saída do console.
  int terminar() {
    if (entrada_ >= 0) close(entrada_);
    entrada_ = -1;
    if (!saida_) return status_;
    const int st = pclose(saida_);
    saida_ = nullptr;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return status_;
  }

 private:
  fs::path fifo_;
  FILE* saida_ = nullptr;
  int entrada_ = -1;
  int status_ = -1;
};

class CorridaPessoas : public cadastro_apoio::Banco {};

// CPF válido (dígitos verificadores certos) a partir de um número de até 9 dígitos.
std::string cpf(int n) {
  std::string d = std::to_string(100000000 + n).substr(0, 9);
  for (int tamanho : {9, 10}) {
    int soma = 0;
    for (int i = 0; i < tamanho; ++i) soma += (d[static_cast<size_t>(i)] - '0') * (tamanho + 1 - i);
    const int resto = soma * 10 % 11;
    d += static_cast<char>('0' + (resto == 10 ? 0 : resto));
  }
  return d;
}

TEST_F(CorridaPessoas, DuplicidadeComDoisProcessosGravando) {
  if (!fs::exists(CONSOLE)) GTEST_FAIL() << "quelta-console não foi construído";
  database::encerrar();  // os dois consoles são os únicos a escrever
  std::signal(SIGPIPE, SIG_IGN);  // um console que morresse viraria falha do teste, não o fim dele
  // O administrador criado antes da corrida, já com a senha do primeiro acesso trocada (a ponte
  // não aceita outra operação antes disso).
  const std::string login = Json::array({"entrar", "admin", SENHA_TROCADA}).dump();
  {
    Console preparo(raiz, "preparo");
    preparo.mandar(Json::array({"entrar", "admin", SENHA}).dump());
    ASSERT_TRUE(preparo.resposta().value("ok", false));
    preparo.mandar(Json::array({"trocar_senha", SENHA, SENHA_TROCADA}).dump());
    ASSERT_TRUE(preparo.resposta().value("ok", false));
  }
  constexpr int DOCUMENTOS = 200;
  const char* const nomes[] = {"A", "B"};
  Console consoles[2] = {{raiz, nomes[0]}, {raiz, nomes[1]}};
  for (Console& c : consoles) {
    c.mandar(login);
    ASSERT_TRUE(c.resposta().value("ok", false));
  }
  std::vector<Json> respostas[2];
  for (int i = 0; i < DOCUMENTOS; ++i) {
    // Quem recebe primeiro se alterna, para nenhum dos dois sair sempre na frente.
    for (int k = 0; k < 2; ++k) {
      const int p = (i + k) % 2;
      consoles[p].mandar(Json::array({"salvar_pessoa", Json{{"nome_razao_social", std::string(nomes[p]) + std::to_string(i)},
                                                             {"cpf_cnpj", cpf(7919 * i + 13)}}})
                             .dump());
    }
    for (int p = 0; p < 2; ++p) respostas[p].push_back(consoles[p].resposta());
  }
  for (Console& c : consoles) EXPECT_EQ(c.terminar(), 0);

  int ganhos[2] = {0, 0};
  std::vector<std::string> erradas;  // documento e o que cada processo respondeu
  for (int i = 0; i < DOCUMENTOS; ++i) {
    int gravados = 0;
    bool recusa_certa = true;
    for (int p = 0; p < 2; ++p) {
      const Json& r = respostas[p][static_cast<size_t>(i)];
      if (r.value("ok", false)) {
        ++gravados, ++ganhos[p];
        continue;
      }
      // O perdedor lê o documento gravado pelo outro, com o nome que o outro deu.
      const std::string outro = std::string(nomes[1 - p]) + std::to_string(i);
      recusa_certa = recusa_certa &&
                     r.value("erro", "") == "CPF/CNPJ já cadastrado como cadastro (\u201C" + outro + "\u201D).";
    }
    if (gravados != 1 || !recusa_certa)
      erradas.push_back(std::to_string(i) + ": " + respostas[0][static_cast<size_t>(i)].dump() + " / " +
                        respostas[1][static_cast<size_t>(i)].dump());
  }
  EXPECT_TRUE(erradas.empty()) << erradas.size() << " documentos; o primeiro: " << erradas.front();
  // As gravações dos dois de fato se alternaram (senão o teste não provaria nada).
  EXPECT_GT(ganhos[0], 10);
  EXPECT_GT(ganhos[1], 10);
  const fs::path arquivo = database::caminho_banco_legado();
  EXPECT_EQ(sqlite(arquivo, "SELECT count(*), count(DISTINCT cpf_cnpj) FROM pessoas"),
            std::to_string(DOCUMENTOS) + "|" + std::to_string(DOCUMENTOS));
}

}  // namespace
