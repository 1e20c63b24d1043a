-- Tells the test that the main script ran, with the state the UI manager is in at that moment.
sandtray.Debug.Log("bootstrap test: Main ran in state " .. sandtray.UIManager.Instance.CurrentStatusUI)
