// A janela do programa: hospeda a página de ui/, entrega à ponte as chamadas que a página faz
// por window.vevazo.api.<operacao>(...) e oferece à ponte o que só a janela sabe fazer
// (minimizar, destruir, avaliar script na página, diálogos nativos de arquivo).
//
//   auto janela = quelta::janela::criar_janela({}, despachante);  // ui/ ao lado do executável
//   janela->ao_pedir_fechamento(quelta::janela::tratador_fechamento(*janela, confirmado));
//   janela->executar();  // volta quando a janela foi destruída
//
// Threads: criar_janela, executar e ao_pedir_fechamento só na thread da interface (a que cria
// a janela). Os demais métodos podem ser chamados de qualquer thread; os diálogos, só fora da
// thread da interface (eles esperam a resposta do usuário, que chega por ela). O despachante é
// chamado em threads de trabalho, nunca na da interface, e chamadas podem se sobrepor.
//
// Este cabeçalho não inclui GTK nem WebKit: a ponte (api/) e os testes o usam sem eles; a
// implementação (janela_webkit.cpp) entra só no executável.
#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/dialogos.hpp"

namespace quelta::janela {

// Executa uma operação da ponte. `argumentos_json` é o array JSON dos argumentos na ordem em que
// a página os passou. Devolve o texto JSON da resposta, que resolve a promessa da página; uma
// exceção rejeita a promessa com a mensagem dela (what()).
using Despachante =
    std::function<std::string(const std::string& operacao, const std::string& argumentos_json)>;

// Script avaliado na página a cada pedido de fechamento recusado. Uma página sem a função
// simplesmente nunca confirma.
inline constexpr const char* SCRIPT_CONFIRMAR_FECHAMENTO =
    "window.confirmarFechamentoSistema && window.confirmarFechamentoSistema();";

// Parâmetros fixos da janela. pasta_ui vazia: a pasta ui ao lado do executável.
struct Parametros {
  std::filesystem::path pasta_ui;
  std::string titulo = "Quelta Zivozo";
  int largura = 1280;
  int altura = 800;
  int largura_minima = 1024;
  int altura_minima = 700;
  bool maximizada = true;
  std::string pagina = "index.html";         // relativa a pasta_ui
  std::string icone = "img/icone_app.ico";   // relativa a pasta_ui
};

// Filtro de tipo de arquivo de um diálogo de abrir: rótulo e padrões ("*.ret", "*.RET").
struct FiltroArquivo {
  std::string nome;
  std::vector<std::string> padroes;
};

class Janela {
 public:
  virtual ~Janela() = default;

  // Roda o laço da interface até a janela ser destruída.
  virtual void executar() = 0;

  // Instala o tratador do evento de fechamento: chamado na thread da interface a cada pedido
  // (botão fechar, gerenciador de janelas); true deixa fechar, false recusa. Não pode esperar.
  virtual void ao_pedir_fechamento(std::function<bool()> permitir) = 0;

  // Avalia um script na página sem esperar o resultado; erros do script são ignorados.
  virtual void avaliar_script(const std::string& script) = 0;

  // Avalia um script e entrega o resultado como texto JSON ("null" para undefined); um erro
  // do script vira exceção no get(). Não esperar o futuro na thread da interface.
  virtual std::future<std::string> avaliar(const std::string& script) = 0;

  // Minimiza a janela; sem efeito depois de destruída.
  virtual void minimizar() = 0;

  // Destrói a janela; o laço de executar() termina em seguida. Idempotente.
  virtual void destruir() = 0;

  // Verdadeiro depois que a janela foi destruída.
  virtual bool destruida() const = 0;

  // Diálogo nativo de salvar com o nome sugerido preenchido; ausente quando o usuário cancela
  // (ou a janela já não existe).
  virtual std::optional<std::string> perguntar_onde_salvar(const std::string& sugestao) = 0;

  // Diálogo nativo de abrir um arquivo, com filtros de tipo; ausente quando cancelado.
  virtual std::optional<std::string> escolher_arquivo(const std::string& titulo,
                                                      const std::vector<FiltroArquivo>& filtros) = 0;

  // Diálogo nativo de escolher uma pasta; ausente quando cancelado.
  virtual std::optional<std::string> escolher_pasta(const std::string& titulo) = 0;
};

// A pasta ui ao lado do executável em execução.
std::filesystem::path pasta_ui_ao_lado_do_executavel();

// Cria a janela (implementação WebKitGTK), já com a página carregando. Chamar na thread que
// vai rodar executar(). Falha ao iniciar a interface gráfica: quelta::FalhaExternaError.
std::unique_ptr<Janela> criar_janela(const Parametros& parametros, Despachante despachante);

// O tratador de fechamento do programa: fechamento já confirmado (a página chamou `fechar`)
// deixa fechar; senão pede a confirmação à página e recusa na hora. avaliar_script não espera
// a página, então a thread da interface nunca fica bloqueada pela pergunta.
inline std::function<bool()> tratador_fechamento(Janela& janela,
                                                 std::function<bool()> fechamento_confirmado) {
  return [&janela, confirmado = std::move(fechamento_confirmado)] {
    if (confirmado()) return true;
    janela.avaliar_script(SCRIPT_CONFIRMAR_FECHAMENTO);
    return false;
  };
}

// `_perguntar_onde_salvar` da ponte: com janela, o diálogo nativo; sem janela, a sugestão dentro
// da pasta Downloads do usuário, sem perguntar a ninguém.
inline std::optional<std::string> perguntar_onde_salvar(Janela* janela, const std::string& sugestao) {
  if (janela == nullptr) return plataforma::caminho_salvar_sem_janela(sugestao);
  return janela->perguntar_onde_salvar(sugestao);
}

}  // namespace quelta::janela
